"""Code page detection: samples of 1 KiB per second on one core, all 82 code pages candidates,
beside charset-normalizer (Debian: python3-charset-normalizer) and uchardet (Debian: uchardet,
whose library libuchardet.so.0 is called here through ctypes, as its command would call it) on
the same samples. The samples are those of detect/evaluate.py's labelled set at 1 KiB: text the
models were not made from, in each code page that can write its language. The process is
pinned to one processor; each detector runs over the samples in turn, best of a few runs.
`make bench` runs it with the shared library of its build folder.

Usage: detection_rate.py LIBVERSION6_SO [--per-pair N]"""
import argparse
import ctypes
import os
import platform
import sys
import time
from pathlib import Path

REPOSITORY = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPOSITORY / "detect"))
import evaluate  # noqa: E402
import generate_models  # noqa: E402
from bindings import cpu_name  # noqa: E402

SAMPLE_SIZE = 1024


def ours(library):
    detect_code_page = evaluate.c_detect_code_page(library)
    results = (evaluate.Detected * 128)()
    count = ctypes.c_size_t()
    return lambda data: detect_code_page(data, len(data), None, 0, None, results, 128, ctypes.byref(count))


def charset_normalizer():
    import charset_normalizer as detector
    return lambda data: detector.from_bytes(data).best()


def uchardet():
    lib = ctypes.CDLL("libuchardet.so.0")
    lib.uchardet_new.restype = ctypes.c_void_p
    lib.uchardet_handle_data.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
    lib.uchardet_data_end.argtypes = [ctypes.c_void_p]
    lib.uchardet_reset.argtypes = [ctypes.c_void_p]
    lib.uchardet_get_charset.argtypes = [ctypes.c_void_p]
    lib.uchardet_get_charset.restype = ctypes.c_char_p
    handle = lib.uchardet_new()

    def detect(data):
        lib.uchardet_reset(handle)
        lib.uchardet_handle_data(handle, data, len(data))
        lib.uchardet_data_end(handle)
        return lib.uchardet_get_charset(handle)
    return detect


def rate(detect, samples, runs):
    """Samples per second, best of `runs` passes over all of them."""
    best = float("inf")
    for _ in range(runs):
        started = time.perf_counter()
        for data in samples:
            detect(data)
        best = min(best, time.perf_counter() - started)
    return len(samples) / best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("library", help="a shared libversion6 (e.g. build/dotnet/native/libversion6.so)")
    parser.add_argument("--per-pair", type=int, default=4, help="samples per language and page")
    args = parser.parse_args()
    os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})

    evaluate.SIZES = [SAMPLE_SIZE]
    pages = {page[0]: page for page in (generate_models.parse(p) for p in generate_models.DATA.glob("*.txt"))}
    samples = [data for _, _, _, data, _ in evaluate.samples(evaluate.language_texts()["test"], pages, args.per_pair)]
    print(f"\nCode page detection on {cpu_name()}, Linux {platform.release()}, one processor: {len(samples)} "
          f"samples of {SAMPLE_SIZE} B from detect/evaluate.py's labelled set, samples per second (best of 3)")
    for name, detector, share in (("v6conv (all 82 pages, C interface)", ours(args.library), 1),
                                  ("uchardet (libuchardet)", uchardet(), 1),
                                  ("charset-normalizer", charset_normalizer(), 10)):
        subset = samples[::share]
        print(f"  {name:<38} {rate(detector, subset, 3):>10,.0f}" +
              (f"   (every {share}th sample)" if share > 1 else ""))


if __name__ == "__main__":
    main()
