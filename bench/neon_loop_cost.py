#!/usr/bin/env python3
"""Counts the instructions per input byte in the steady loop of the NEON conversion kernel.

Speed cannot be measured under emulation, so the cost is counted in the machine code: the
kernel's file is compiled for AArch64 as the library builds it (the cross compiler, -O3), the
function ConvertNeon is disassembled, and its steady loop is the conditional backward branch whose
body holds the most table lookups. Every 16 input bytes take 8 lookups (4 quarters of the low and the high
byte plane), so the loop converts lookups / 8 * 16 bytes per pass.

Usage: bench/neon_loop_cost.py [--compiler aarch64-linux-gnu-g++] [--objdump aarch64-linux-gnu-objdump]
Prints the loop and its cost; exits with 1 when it takes more than 1 instruction per byte.
"""
import argparse
import pathlib
import re
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
GOAL = 1.0


def disassemble(compiler, objdump):
    with tempfile.TemporaryDirectory() as folder:
        obj = pathlib.Path(folder) / "NeonKernel.o"
        subprocess.run([compiler, "-std=c++20", "-O3", "-DNDEBUG", "-I", str(ROOT), "-c",
                        str(ROOT / "converter/kernels/NeonKernel.cpp"), "-o", str(obj)], check=True)
        listing = subprocess.run([objdump, "-d", "--no-show-raw-insn", "-C", str(obj)], check=True,
                                 capture_output=True, text=True).stdout
    instructions = []
    for line in listing.splitlines():
        match = re.match(r"\s*([0-9a-f]+):\s+(\S+)\s*(.*)", line)
        if match:
            instructions.append((int(match.group(1), 16), match.group(2), match.group(3)))
    return instructions


def steady_loop(instructions):
    address_index = {address: n for n, (address, _, _) in enumerate(instructions)}
    best = None
    for n, (address, mnemonic, operands) in enumerate(instructions):
        if not (mnemonic.startswith("b.") or mnemonic in ("cbz", "cbnz", "tbz", "tbnz")):
            continue
        target = re.search(r"\b([0-9a-f]+) <", operands)
        if not target or int(target.group(1), 16) >= address or int(target.group(1), 16) not in address_index:
            continue
        loop = instructions[address_index[int(target.group(1), 16)]:n + 1]
        lookups = sum(1 for _, m, _ in loop if m in ("tbl", "tbx"))
        if best is None or lookups > best[0] or (lookups == best[0] and len(loop) < len(best[1])):
            best = (lookups, loop)
    if best is None or best[0] == 0:
        sys.exit("no loop with table lookups found")
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--compiler", default="aarch64-linux-gnu-g++")
    parser.add_argument("--objdump", default="aarch64-linux-gnu-objdump")
    args = parser.parse_args()
    lookups, loop = steady_loop(disassemble(args.compiler, args.objdump))
    for address, mnemonic, operands in loop:
        print(f"  {address:6x}  {mnemonic:8} {operands}")
    bytes_per_pass = lookups // 8 * 16
    per_byte = len(loop) / bytes_per_pass
    counts = {}
    for _, mnemonic, _ in loop:
        counts[mnemonic] = counts.get(mnemonic, 0) + 1
    print(f"{len(loop)} instructions per pass of {bytes_per_pass} bytes: {per_byte:.3f} per byte (goal: at most {GOAL})")
    print("  " + ", ".join(f"{m} {c}" for m, c in sorted(counts.items(), key=lambda item: -item[1])))
    return 0 if per_byte <= GOAL else 1


if __name__ == "__main__":
    sys.exit(main())
