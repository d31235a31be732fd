#!/usr/bin/env python3
"""Measures code page detection on text the models were not made from: the translations (.mo
files) that the Debian packages in TEXT_PACKAGES install, cut into samples of each size and
written in each code page that can write them.

    python3 detect/evaluate.py LIBVERSION6_SO [--per-pair N] [--peers] [--calibrate]

The messages are split in two by their hash: the calibration half fits the confidence
(--calibrate prints the constants for detect/CodePageDetection.cpp), the test half is measured.
A guess is right when reading the sample with it gives the original text, so pages that read a
sample alike are all right for it. Samples are drawn for each page that can write the language
(its letters cover 99 % of the letters of the language's text), where the page can write every
character of the sample and it has at least one character outside ASCII (for pure ASCII every
ASCII-based page is right, and the detector says it has no evidence). --peers measures
charset-normalizer, chardet and uchardet (Debian: python3-charset-normalizer, python3-chardet,
uchardet) on the same samples.
"""
import argparse
import collections
import ctypes
import hashlib
import math
import pathlib
import re
import subprocess
import sys
import time
import unicodedata

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import generate_models  # noqa: E402

# Debian packages whose translations make the samples; none of them is a source of the models.
TEXT_PACKAGES = ["shared-mime-info", "libglib2.0-data", "libgtk2.0-common", "libgdk-pixbuf2.0-common",
                 "libpam-runtime", "at-spi2-common"]
assert not set(TEXT_PACKAGES) & set(generate_models.RUNNING_TEXT_PACKAGES)
SPLITS = ["calibration", "test"]
# Bins of the reliability table (upper bounds of confidence).
BINS = [0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.95, 0.99, 1.0]
SIZES = [64, 256, 1024, 4096]
FAMILIES = [
    ("DOS Latin", {437, 850, 852, 857, 858, 860, 861, 863, 865, 775}),
    ("DOS other", {720, 737, 855, 862, 864, 866, 869}),
    ("Windows", {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}),
    ("ISO", {708, 28591, 28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599, 28603, 28605, 38598}),
    ("Mac", {10000, 10004, 10005, 10006, 10007, 10010, 10017, 10021, 10029, 10079, 10081, 10082}),
    ("EBCDIC", {37, 500, 870, 875, 1026, 1047, 1140, 1141, 1142, 1143, 1144, 1145, 1146, 1147, 1148, 1149,
                20273, 20277, 20278, 20280, 20284, 20285, 20297, 20871, 20880, 21025}),
    ("KOI8", {20866, 21866}),
    ("other", {20127, 29001}),
]


def family(page):
    return next(name for name, pages in FAMILIES if page in pages)


def language_texts():
    """Each split's text of each language: its messages, distinct, in the order of their hashes."""
    files = generate_models.translations(TEXT_PACKAGES)
    texts = {split: {} for split in SPLITS}
    for language in generate_models.SOURCES:
        messages = set()
        for locale in generate_models.LOCALES.get(language, [language]):
            for path in files.get(locale, []):
                messages.update(unicodedata.normalize("NFC", text) for _, text in generate_models.mo_messages(path))
        hashed = sorted((hashlib.sha1(m.encode()).digest(), m) for m in messages)
        for split in SPLITS:
            texts[split][language] = "\n".join(m for digest, m in hashed if digest[0] % 2 == SPLITS.index(split))
    return texts


def samples(texts, pages, per_pair):
    """(language, page, size, bytes, text) for each sample, in each page that can write the
    language: whose letters cover 99 % of the letters of the language's text."""
    out = []
    for language, text in texts.items():
        if not text:
            continue
        for number, (_, _, _, table, _) in sorted(pages.items()):
            written = generate_models.page_form(text, table) if language in generate_models.PAGE_FORM else text
            letters = collections.Counter(generate_models.fold(ch) for ch in written if generate_models.is_letter(ch))
            if generate_models.coverage(letters, table) < 0.99:
                continue
            encode = {}
            for byte, unit in enumerate(table):
                encode.setdefault(chr(unit), byte)
            for size in SIZES:
                found = 0
                for start in range(0, len(written) - size, size * 2 + 7):
                    piece = written[start:start + size]
                    if piece.isascii() or any(ch not in encode for ch in piece):
                        continue
                    out.append((language, number, size, bytes(encode[ch] for ch in piece), piece))
                    found += 1
                    if found == per_pair:
                        break
    return out


class Detected(ctypes.Structure):
    _fields_ = [("code_page", ctypes.c_int32), ("confidence", ctypes.c_double), ("language", ctypes.c_char * 4)]


def library_calibration():
    """kSlope, kOffsetBits and kUnscoredShare as detect/CodePageDetection.cpp sets them."""
    source = (HERE / "CodePageDetection.cpp").read_text()
    return [float(re.search(rf"constexpr double {name} = (-?[0-9.]+);", source).group(1))
            for name in ("kSlope", "kOffsetBits", "kUnscoredShare")]


def c_detect_code_page(library):
    """v6_detect_code_page of the shared library at `library`, through ctypes."""
    function = ctypes.CDLL(library).v6_detect_code_page
    function.restype = ctypes.c_int
    function.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_char_p,
                         ctypes.POINTER(Detected), ctypes.c_size_t, ctypes.POINTER(ctypes.c_size_t)]
    return function


def ours(library):
    """detect(data) -> (best page, its confidence, log2 of the model's odds against it: of the sum
    of 2^(-bits behind it) over the other groups, None when there are none), the odds worked
    back from the confidence with the constants the library is built with."""
    detect_code_page = c_detect_code_page(library)
    results = (Detected * 4)()
    count = ctypes.c_size_t()
    slope, offset, unscored = library_calibration()

    def detect(data):
        outcome = detect_code_page(data, len(data), None, 0, None, results, 4, ctypes.byref(count))
        if outcome != 0 or count.value == 0:
            return None, 0.0, None
        confidence = results[0].confidence
        share = confidence / (1 - unscored)
        odds = (math.log2(1 / share - 1) + offset) / slope if share < 1 else None
        return results[0].code_page, confidence, odds
    return detect


def fit_calibration(measured):
    """kSlope, kOffsetBits and kUnscoredShare that make the confidence of the best guess most likely
    to say whether it is right (greatest likelihood over a grid), given (right, log2 odds against
    the best) of each calibration sample. The odds are rounded to 1/16 bit to count alike."""
    counted = collections.Counter((ok, None if odds is None else round(odds * 16) / 16) for ok, odds in measured)
    best = None
    for slope in [s / 20 for s in range(1, 41)]:
        for offset in [o / 4 for o in range(-8, 41)]:
            for unscored in [0.0, 0.001, 0.002, 0.005, 0.01, 0.02, 0.03, 0.05]:
                loss = 0.0
                for (ok, odds), n in counted.items():
                    share = 1.0 if odds is None else 1 / (1 + 2.0 ** min(60.0, slope * odds - offset))
                    p = min(1 - 1e-12, max(1e-12, (1 - unscored) * share))
                    loss -= n * math.log(p if ok else 1 - p)
                if best is None or loss < best[0]:
                    best = (loss, slope, offset, unscored)
    return best[1:]


def decode_ours(pages):
    def decode(data, guess):
        if guess not in pages:
            return None
        table = pages[guess][3]
        return "".join(chr(table[b]) for b in data)
    return decode


def decode_python(data, guess):
    try:
        return data.decode(guess)
    except (LookupError, UnicodeDecodeError, TypeError):
        return None


def peers():
    import chardet
    import charset_normalizer

    def normalizer(data):
        best = charset_normalizer.from_bytes(data).best()
        return best.encoding if best else None

    def uchardet(data):
        result = subprocess.run(["uchardet"], input=data, capture_output=True)
        return result.stdout.decode().strip() or None

    return {"charset-normalizer": normalizer,
            "chardet": lambda data: chardet.detect(data)["encoding"],
            "uchardet": uchardet}


def table(title, rows, columns):
    lines = [f"| {title} | " + " | ".join(columns) + " |", "|---" * (len(columns) + 1) + "|"]
    for name, cells in rows:
        lines.append(f"| {name} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def percent(right, total):
    return f"{100 * right / total:.1f} %" if total else "–"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("library", help="a shared libversion6 (e.g. build/dotnet/native/libversion6.so)")
    parser.add_argument("--per-pair", type=int, default=4, help="samples per language, page and size")
    parser.add_argument("--peers", action="store_true", help="also measure the other detectors")
    parser.add_argument("--peer-share", type=int, default=4, help="peers see every n-th sample")
    parser.add_argument("--calibrate", action="store_true", help="fit the confidence on the calibration split")
    args = parser.parse_args()

    pages = {page[0]: page for page in (generate_models.parse(p) for p in generate_models.DATA.glob("*.txt"))}
    texts = language_texts()
    detect = ours(args.library)
    decode = decode_ours(pages)

    if args.calibrate:
        calibration = [(decode(data, guess) == text, odds) for _, _, _, data, text in
                       samples(texts["calibration"], pages, args.per_pair)
                       for guess, _, odds in [detect(data)]]
        slope, offset, unscored = fit_calibration(calibration)
        print(f"fitted on {len(calibration)} calibration samples: kSlope = {slope}, kOffsetBits = {offset}, "
              f"kUnscoredShare = {unscored}\n")

    all_samples = samples(texts["test"], pages, args.per_pair)
    right = collections.Counter()
    total = collections.Counter()
    reliability = collections.defaultdict(lambda: [0, 0, 0.0])
    misses = collections.Counter()
    started = time.perf_counter()
    guesses = [detect(data) for _, _, _, data, _ in all_samples]
    elapsed = time.perf_counter() - started
    for (language, page, size, data, text), (guess, confidence, _) in zip(all_samples, guesses):
        ok = decode(data, guess) == text
        for key in [("all", size), (family(page), size), (language, size)]:
            total[key] += 1
            right[key] += ok
        bin_ = next(b for b in BINS if confidence < b or b == BINS[-1])
        reliability[bin_][0] += 1
        reliability[bin_][1] += ok
        reliability[bin_][2] += confidence
        if not ok and size >= 1024:
            misses[page, guess] += 1

    print(f"{len(all_samples)} test samples, {len(all_samples) / elapsed:.0f} samples/s (ours, through ctypes)\n")
    rows = [(name, [percent(right[name, s], total[name, s]) for s in SIZES])
            for name in ["all"] + [f for f, _ in FAMILIES]]
    print(table("family", rows, [f"{s} B" for s in SIZES]) + "\n")
    rows = [(name, [percent(right[name, s], total[name, s]) for s in SIZES]) for name in generate_models.SOURCES
            if total[name, 1024]]
    print(table("language", rows, [f"{s} B" for s in SIZES]) + "\n")
    rows, lower = [], 0.0
    for b in BINS:
        n, ok, confidence_sum = reliability[b]
        if n:
            rows.append((f"{lower:.2f}–{b:.2f}", [str(n), f"{confidence_sum / n:.3f}", percent(ok, n)]))
        lower = b
    print(table("confidence", rows, ["samples", "mean confidence", "right"]) + "\n")
    print("most frequent misses at 1 KiB and up (page, guess):", misses.most_common(15), "\n")

    if args.peers:
        subset = all_samples[::args.peer_share]
        ours_right = collections.Counter((family(p), s) for (_, p, s, d, t), (g, _, _) in
                                         zip(subset, guesses[::args.peer_share]) if decode(d, g) == t)
        columns = {"v6conv": ours_right}
        for name, guess_of in peers().items():
            counted = collections.Counter()
            for _, page, size, data, text in subset:
                guess = guess_of(data)
                if guess and decode_python(data, guess) == text:
                    counted[family(page), size] += 1
            columns[name] = counted
        totals = collections.Counter((family(p), s) for _, p, s, _, _ in subset)
        for size in SIZES:
            rows = []
            for name, _ in [("all", None)] + FAMILIES:
                fams = [f for f, _ in FAMILIES] if name == "all" else [name]
                n = sum(totals[f, size] for f in fams)
                if n:
                    rows.append((name, [percent(sum(c[f, size] for f in fams), n) for c in columns.values()]))
            print(table(f"{size} B ({sum(totals[f, size] for f, _ in FAMILIES)} samples)", rows, list(columns)) + "\n")


if __name__ == "__main__":
    main()
