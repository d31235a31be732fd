"""Times the conversion of an estate (a tree of Version 6 files of 64 KiB to 4 MiB, German-like
text, to UTF-8) every way: version6.convert_tree on one process and on a pool, version6.dask on a
LocalCluster of worker processes (its start timed apart), and the v6conv command when given
(-j 1 and -j with as many jobs as workers).
Every way's output is checked to be byte-identical to the first's.

Usage: bench_tree.py [--files N] [--workers N] [--v6conv PATH] [--folder DIR] [V6 folder]
The default V6 folder is the bundled sample; the estate is written to a temporary folder (or
--folder) and removed at the end."""
import argparse
import filecmp
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import version6

try:
    import distributed
    import version6.dask
except ImportError:
    distributed = None

sys.path.insert(0, str(Path(__file__).resolve().parent))
from bench_decode import german_text  # noqa: E402

SAMPLE_V6 = Path(__file__).resolve().parents[2] / "samples" / "V6"


def make_estate(top, files):
    """`files` files of 64 KiB to 4 MiB (uniform in the logarithm), in folders of 100; their total size."""
    rng = random.Random(6)
    text = german_text(4 << 20)
    total = 0
    for i in range(files):
        size = int(2 ** rng.uniform(16, 22))
        start = rng.randrange(0, len(text) - size + 1)
        path = top / f"part{i // 100:03}" / f"file{i:05}.dat"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(text[start:start + size])
        total += size
    return total


def same_trees(a, b):
    comparison = filecmp.dircmp(a, b)
    if comparison.left_only or comparison.right_only or comparison.funny_files:
        return False
    _, mismatch, errors = filecmp.cmpfiles(a, b, comparison.common_files, shallow=False)
    return not mismatch and not errors and all(same_trees(Path(a) / d, Path(b) / d) for d in comparison.common_dirs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("v6", nargs="?", default=str(SAMPLE_V6))
    parser.add_argument("--files", type=int, default=500)
    parser.add_argument("--workers", type=int, default=len(os.sched_getaffinity(0)))
    parser.add_argument("--v6conv")
    parser.add_argument("--folder")
    options = parser.parse_args()
    converter = version6.Converter(options.v6, "de", 850)
    with tempfile.TemporaryDirectory(dir=options.folder) as folder:
        top = Path(folder) / "estate"
        size = make_estate(top, options.files)
        print(f"{options.files} files, {size / 1e9:.2f} GB; {options.workers} workers")

        ways = [("convert_tree, 1 process", lambda out: version6.convert_tree(top, out, converter, workers=1)),
                (f"convert_tree, {options.workers} processes",
                 lambda out: version6.convert_tree(top, out, converter, workers=options.workers))]
        for jobs in ((1, options.workers) if options.v6conv else ()):
            ways.append((f"v6conv -r -j {jobs}", lambda out, jobs=jobs: subprocess.run(
                [options.v6conv, "--v6", options.v6, "--lang", "de", "--codepage", "850", "-q", "-r", "-j", str(jobs),
                 "--out-dir", str(out), str(top)], check=True)))
        cluster = client = None
        if distributed is not None:
            started = time.perf_counter()
            cluster = distributed.LocalCluster(n_workers=options.workers, threads_per_worker=1, processes=True,
                                               host="127.0.0.1", dashboard_address=None, silence_logs=40)
            client = distributed.Client(cluster)
            print(f"Dask LocalCluster start: {time.perf_counter() - started:.2f} s")
            ways.append((f"version6.dask, {options.workers} workers",
                         lambda out: version6.dask.convert_tree(client, top, out, converter)))
        else:
            print("Dask's distributed is not installed: its way is left out")

        first = None
        for name, convert in ways:
            out = Path(folder) / "out"
            started = time.perf_counter()
            convert(out)
            seconds = time.perf_counter() - started
            if first is None:
                first = Path(folder) / "first"
                out.rename(first)
                identical = "reference"
            else:
                identical = "identical" if same_trees(first, out) else "DIFFERENT"
                shutil.rmtree(out)
            print(f"{name:32} {seconds:7.2f} s  {size / seconds / 1e9:6.2f} GB/s  {identical}")
        if client is not None:
            client.close()
            cluster.close()


if __name__ == "__main__":
    main()
