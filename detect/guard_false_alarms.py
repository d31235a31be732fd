#!/usr/bin/env python3
"""Measures the warning that v6conv gives when a conversion's --codepage is most likely wrong,
through the command itself: how often it warns about text converted with the page it is written
in (a false alarm), and how often about the same text converted with another page that reads it
differently (a hit).

    python3 detect/guard_false_alarms.py V6CONV [--per-pair N]

The samples are the test half of detect/evaluate.py's labelled set (text the models were not made from, in each
code page that can write its language) at 1, 4 and 16 KiB; each is converted once with its own
page and once with a page drawn at random among those that read it differently. The
installation's mapping file is empty, so that each page is read as it is.
"""
import argparse
import collections
import os
import pathlib
import random
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import evaluate  # noqa: E402
import generate_models  # noqa: E402

SIZES = [1024, 4096, 16384]


def warned_files(command, folder, page, names):
    """The files among `names` (in `folder`) that converting with `page` warns about."""
    run = subprocess.run([command, "--v6", str(folder / "V6"), "--lang", "xx", "--codepage", str(page), *names],
                         cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        raise SystemExit(f"v6conv failed for code page {page}:\n{run.stderr}")
    prefix = "v6conv: warning: "
    return {line[len(prefix):].split(":", 1)[0] for line in run.stderr.splitlines() if line.startswith(prefix)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("command", help="the v6conv command (e.g. build/cli/v6conv)")
    parser.add_argument("--per-pair", type=int, default=12, help="samples per language, page and size")
    args = parser.parse_args()
    command = os.path.abspath(args.command)

    evaluate.SIZES = SIZES
    pages = {page[0]: page for page in (generate_models.parse(p) for p in generate_models.DATA.glob("*.txt"))}
    labelled = evaluate.samples(evaluate.language_texts()["test"], pages, args.per_pair)
    draw = random.Random(1)
    numbers = sorted(pages)
    # page -> [(file name, size, right)]
    runs = collections.defaultdict(list)
    with tempfile.TemporaryDirectory() as temporary:
        folder = pathlib.Path(temporary)
        (folder / "V6" / "FONTS").mkdir(parents=True)
        (folder / "V6" / "FONTS" / "V6DataToWideChar_xx.ASC").write_bytes(b"")
        for i, (_, page, size, data, text) in enumerate(labelled):
            name = f"s{i}"
            (folder / name).write_bytes(data)
            runs[page].append((name, size, True))
            other = draw.choice([n for n in numbers if n != page])
            if "".join(chr(pages[other][3][b]) for b in data) != text:
                runs[other].append((name, size, False))
        warnings = collections.Counter()
        totals = collections.Counter()
        for page, entries in sorted(runs.items()):
            warned = warned_files(command, folder, page, [name for name, _, _ in entries])
            for name, size, right in entries:
                totals[size, right] += 1
                warnings[size, right] += name in warned

    print("| sample | right page: samples | false alarms | other page: samples | warned |")
    print("|---|---|---|---|---|")
    for size in SIZES:
        print(f"| {size // 1024} KiB | {totals[size, True]} | {warnings[size, True]} "
              f"({evaluate.percent(warnings[size, True], totals[size, True])}) | {totals[size, False]} | "
              f"{evaluate.percent(warnings[size, False], totals[size, False])} |")


if __name__ == "__main__":
    main()
