"""The bindings beside their runtime's own limit and usual alternative, in the same process and
run: Python's Converter.decode against bytes.decode('latin-1') (the limit: one byte per
character, no table) and codecs.charmap_decode with the converter's table (the usual way), and
Converter.encode against str.encode('latin-1') and codecs.charmap_encode, on German-like text in
code page 850 (as it is, with a euro sign; and without the bytes that give characters above
U+00FF, Latin-1-range text) at 24 bytes (one record), 64 KiB and 64 MiB. `make bench` runs
it once per kernel (VERSION6_KERNEL) in the virtual environment that tests/python/package.py
installs the package into. Then encoding with an error handler through the codec, against
Python's own cp850 codec, on 100,000 characters of which 10,000 (one in ten) have no byte.

Usage: bindings.py python <environment folder> [kernel ...]"""
import codecs
import os
import platform
import subprocess
import sys
import timeit
from pathlib import Path

REPOSITORY = Path(__file__).resolve().parents[1]
SIZES = (("24 B", 24, 100000), ("64 KiB", 64 << 10, 2000), ("64 MiB", 64 << 20, 2))


def cpu_name():
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            return line.split(":", 1)[1].strip()
    return platform.processor() or platform.machine()


def german_text(size):
    """The bundled sample's records, repeated to `size` bytes."""
    sample = (REPOSITORY / "samples" / "data" / "kunden_de.dat").read_bytes()
    return (sample * (size // len(sample) + 1))[:size]


def best_seconds(statement, namespace, number, repetitions):
    timer = timeit.Timer(statement, globals=namespace)
    return min(timer.repeat(repeat=repetitions, number=number)) / number


def measure_python(repetitions=5):
    import version6

    converter = version6.Converter(REPOSITORY / "samples" / "V6", "de", 850)
    table = "".join(map(chr, converter.table))
    decoding_table = table
    encoding_map = codecs.charmap_build(table)
    kernel = os.environ.get("VERSION6_KERNEL", "fastest supported")
    print(f"\nPython {platform.python_version()}, kernel {kernel}, on {cpu_name()}; best of {repetitions}; "
          f"ratios are speed-ups (above 1, version6 is faster)")
    print(f"{'':>34} {'version6':>12} {'latin-1':>12} {'charmap':>12} {'x latin-1':>10} {'x charmap':>10}")
    for label, size, number in SIZES:
        sample = german_text(size)
        # The sample as it is holds a euro sign and quotes (a two-byte str); without the bytes that
        # give characters above U+00FF it is Latin-1-range text (a one-byte str).
        latin1_range = bytes(b for b in german_text(2 * size) if converter.table[b] < 0x100)[:size]
        text = converter.decode(latin1_range)
        assert converter.decode(converter.encode(text)) == text
        rows = (
            ("decode, Latin-1-range text", latin1_range, "decode(data)", "data.decode('latin-1')",
             "charmap_decode(data, 'strict', table)"),
            ("decode, with a euro", sample, "decode(data)", "data.decode('latin-1')",
             "charmap_decode(data, 'strict', table)"),
            ("encode, Latin-1-range text", text, "encode(data)", "data.encode('latin-1')",
             "charmap_encode(data, 'strict', encoding_map)"),
        )
        for row, data, *statements in rows:
            if row.startswith("decode"):
                assert converter.decode(data) == codecs.charmap_decode(data, "strict", decoding_table)[0]
            namespace = {"decode": converter.decode, "encode": converter.encode, "data": data, "table": table,
                         "charmap_decode": codecs.charmap_decode, "charmap_encode": codecs.charmap_encode,
                         "encoding_map": encoding_map}
            # By turns, so that a change in the machine's load falls on all alike.
            best = [float("inf")] * len(statements)
            for _ in range(repetitions):
                for i, statement in enumerate(statements):
                    runs = max(1, number // 10) if i == 2 else number
                    best[i] = min(best[i], best_seconds(statement, namespace, runs, 1))

            def figure(seconds):
                return f"{seconds * 1e9:9.0f} ns" if size < 4096 else f"{size / seconds / 1e9:7.2f} GB/s"

            print(f"{label + ', ' + row:>34} {figure(best[0]):>12} {figure(best[1]):>12} {figure(best[2]):>12} "
                  f"{best[1] / best[0]:10.2f} {best[2] / best[0]:10.2f}")
    measure_python_encode_errors(converter, repetitions)


def measure_python_encode_errors(converter, repetitions):
    """str.encode through the converter's codec with an error handler, beside Python's cp850
    codec (the goal: at most twice its time), on the German text with a CJK character (which
    neither has a byte for) after every nine characters."""
    name = "v6-bench-de-850"
    converter.register(name)
    # Only characters that both have bytes for (cp850 has no euro sign nor the German quotes).
    german = converter.decode(german_text(90000)).encode("cp850", "replace").decode("cp850")
    text = "".join(german[i:i + 9] + "\u4e00" for i in range(0, len(german), 9))
    print(f"\nPython str.encode of {len(text)} characters, {text.count(chr(0x4e00))} without a byte; best of "
          f"{repetitions}")
    print(f"{'errors':>18} {'ours':>10} {'cp850':>10} {'x cp850':>8}")
    for errors in ("ignore", "xmlcharrefreplace", "backslashreplace"):
        assert len(text.encode(name, errors)) == len(text.encode("cp850", errors))
        namespace = {"text": text, "name": name, "errors": errors}
        best = {codec: float("inf") for codec in ("ours", "cp850")}
        for _ in range(repetitions):
            best["ours"] = min(best["ours"], best_seconds("text.encode(name, errors)", namespace, 50, 1))
            best["cp850"] = min(best["cp850"], best_seconds("text.encode('cp850', errors)", namespace, 50, 1))
        # The ratio is a time: below 2, the goal is met; below 1, ours is faster.
        print(f"{errors:>18} {best['ours'] * 1e3:7.3f} ms {best['cp850'] * 1e3:7.3f} ms "
              f"{best['ours'] / best['cp850']:8.2f}")


def main():
    mode, *rest = sys.argv[1:]
    if mode == "measure-python":
        measure_python()
        return 0
    if mode != "python":
        print(__doc__, file=sys.stderr)
        return 2
    folder, *kernels = rest
    sys.path.insert(0, str(REPOSITORY / "tests" / "python"))
    from package import install  # the package installed as a user would

    python, env = install(Path(folder).resolve())
    for kernel in kernels or [None]:
        run_env = dict(env, **({"VERSION6_KERNEL": kernel} if kernel else {}))
        subprocess.run([str(python), __file__, "measure-python"], env=run_env, check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
