#!/usr/bin/env python3
"""Counts the instructions per 64 input bytes in the steady loops of the x86 kernels, beside the
zero-extension loop the benchmark measures them against.

Where the CPU's counters cannot be read (virtual machines often hide them), the machine code still
says how much work 64 bytes take: the benchmark binary is disassembled, each innermost loop of a
kernel (a conditional branch back to an earlier address of its function) is found, its
instructions are counted, and its input bytes per pass follow from what it stores (two bytes per
input byte for UTF-16, one for the narrowing). Kernels with several loops (for few upper-half
bytes, or one function per form of the table's lower half) list each; which one runs depends on
the table and the text.

Usage: bench/x86_loop_cost.py <v6bench binary> [--objdump objdump]
"""
import argparse
import re
import subprocess
import sys

# What the loops do, a pattern for their functions' names (as objdump -C gives them), and the
# output bytes per input byte. The AVX-512 BW forms are templates, one per form of the table's
# lower half (<k>: zero-extension but for k bytes; <-1>: looked up whole).
FUNCTIONS = (
    ("limit: zero-extension", r"Bench::\(anonymous namespace\)::ZeroExtendAvx512\(", 2),
    ("kernel avx512vbmi", r"Kernels::ConvertAvx512Vbmi\(", 2),
    ("kernel avx512bw", r"Kernels::\(anonymous namespace\)::Convert<-?\d>\(", 2),
    ("kernel avx2", r"Kernels::ConvertAvx2\(", 2),
    ("kernel scalar", r"Kernels::ConvertScalar\(", 2),
    ("narrowing avx512vbmi", r"Kernels::\(anonymous namespace\)::MaxAndNarrow<true>\(", 1),
    ("narrowing avx512bw", r"Kernels::\(anonymous namespace\)::MaxAndNarrow<-?\d, true>\(", 1),
)
REGISTER_BYTES = {"zmm": 64, "ymm": 32, "xmm": 16}


def functions(listing):
    """{name: [(address, mnemonic, operands)]} for every function of the listing."""
    result, current = {}, None
    for line in listing.splitlines():
        header = re.match(r"[0-9a-f]+ <(.*)>:$", line)
        if header:
            current = result.setdefault(header.group(1), [])
            continue
        match = re.match(r"\s*([0-9a-f]+):\s+(\S+)\s*(.*)", line)
        if match and current is not None:
            current.append((int(match.group(1), 16), match.group(2), match.group(3)))
    return result


def stored_bytes(mnemonic, operands):
    """The bytes an instruction stores; 0 when it stores nothing."""
    if not mnemonic.startswith(("mov", "vmov", "vpmov")) or "," not in operands:
        return 0
    source, destination = operands.split(",", 1)
    if "(" not in destination:
        return 0
    vector = re.match(r"%(zmm|ymm|xmm)", source)
    if vector:
        width = REGISTER_BYTES[vector.group(1)]
        return width // 2 if mnemonic.startswith("vpmovwb") else width
    scalar = re.match(r"%([a-z0-9]+)", source)
    if not scalar:
        return 0
    name = scalar.group(1)
    if name.endswith("b") or name.endswith("l"):
        return 1
    if name.endswith("w") or len(name) == 2:
        return 2
    return 4 if name.startswith("e") or name.endswith("d") else 8


def loops(body):
    """(instructions, stored bytes) of each innermost loop of a function's body."""
    found = []
    for n, (_, mnemonic, operands) in enumerate(body):
        target = re.match(r"([0-9a-f]+) <", operands)
        if not mnemonic.startswith("j") or mnemonic == "jmp" or not target:
            continue
        start = next((k for k, (address, _, _) in enumerate(body) if address == int(target.group(1), 16)), None)
        if start is not None and start < n:
            found.append((start, n))
    # Innermost, and not a branch back to a function's end (a tail that returns).
    inner = [(s, e) for s, e in found
             if not any(s <= s2 and e2 <= e and (s2, e2) != (s, e) for s2, e2 in found)
             and not any(m.startswith("ret") for _, m, _ in body[s:e + 1])]
    return [(e - s + 1, sum(stored_bytes(m, o) for _, m, o in body[s:e + 1])) for s, e in inner]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary")
    parser.add_argument("--objdump", default="objdump")
    arguments = parser.parse_args()
    listing = subprocess.run([arguments.objdump, "-d", "--no-show-raw-insn", "-C", arguments.binary], check=True,
                             capture_output=True, text=True).stdout
    bodies = functions(listing)
    print("Instructions per 64 input bytes in each steady loop (counted in the machine code; "
          "in brackets: instructions per input bytes of one pass)")
    for label, pattern, output_per_byte in FUNCTIONS:
        matching = sorted(name for name in bodies if re.search(pattern, name) and "[clone" not in name)
        if not matching:
            print(f"  {label:<29} not in this build")
        for name in matching:
            variant = re.search(r"<(-?\d+)(, true)?>\(", name)
            costs = sorted({(count, stored) for count, stored in loops(bodies[name])
                            if stored >= 8})
            described = ", ".join(f"{64 * count * output_per_byte / stored:.1f} ({count} per "
                                  f"{stored // output_per_byte} B)" for count, stored in costs)
            described = described or "no single steady loop: its passes loop over the table's shuffle steps"
            print(f"  {label + (' <' + variant.group(1) + '>' if variant else ''):<29} {described}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
