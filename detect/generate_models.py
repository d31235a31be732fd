#!/usr/bin/env python3
"""Generates DetectionModels.generated.cpp: the letter and letter-pair statistics of each language
that code page detection scores decoded text with, and for each code page the letter class of
every byte and the languages the page can write.

The statistics come from two kinds of text that Debian packages carry, all in the `detect` group of
.ci/debian-packages: the spelling dictionaries (SOURCES below names each package and file), which
know every word of a language once, and the translations of the programs that
RUNNING_TEXT_PACKAGES names (their .mo files), which are running text and so weigh frequent
words, accented short words and punctuation as text does. The code pages are
codepage/data/*.txt. Run it from anywhere after changing either:
    python3 detect/generate_models.py [--output FILE]
The output is checked in; a test regenerates it and compares the two byte for byte.
"""
import argparse
import collections
import functools
import hashlib
import itertools
import math
import multiprocessing
import os
import pathlib
import struct
import subprocess
import sys
import unicodedata

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "codepage"))
from generate_code_page_data import DATA, parse  # noqa: E402

OUTPUT = HERE / "DetectionModels.generated.cpp"
DICTIONARIES = pathlib.Path("/usr/share/hunspell")

# Language code -> (Debian package, dictionary file in DICTIONARIES). The word lists give the
# letters each language uses and which letters follow which, within words and at their edges.
SOURCES = {
    "en": ("hunspell-en-us", "en_US.dic"),
    "de": ("hunspell-de-de", "de_DE.dic"),
    "fr": ("hunspell-fr-classical", "fr.dic"),
    "es": ("hunspell-es", "es_ES.dic"),
    "it": ("hunspell-it", "it_IT.dic"),
    "pt": ("hunspell-pt-pt", "pt_PT.dic"),
    "ca": ("hunspell-ca", "ca.dic"),
    "nl": ("hunspell-nl", "nl.dic"),
    "da": ("hunspell-da", "da_DK.dic"),
    "sv": ("hunspell-sv", "sv_SE.dic"),
    "nb": ("hunspell-no", "nb_NO.dic"),
    "is": ("hunspell-is", "is_IS.dic"),
    "fo": ("myspell-fo", "fo.dic"),
    "pl": ("hunspell-pl", "pl_PL.dic"),
    "cs": ("hunspell-cs", "cs_CZ.dic"),
    "sk": ("hunspell-sk", "sk_SK.dic"),
    "hu": ("hunspell-hu", "hu_HU.dic"),
    "sl": ("hunspell-sl", "sl_SI.dic"),
    "hr": ("hunspell-hr", "hr_HR.dic"),
    "ro": ("hunspell-ro", "ro_RO.dic"),
    "lt": ("hunspell-lt", "lt_LT.dic"),
    "lv": ("hunspell-lv", "lv_LV.dic"),
    "et": ("myspell-et", "et_EE.dic"),
    "tr": ("hunspell-tr", "tr_TR.dic"),
    "eo": ("myspell-eo", "eo.dic"),
    "el": ("hunspell-el", "el_GR.dic"),
    "ru": ("hunspell-ru", "ru_RU.dic"),
    "uk": ("hunspell-uk", "uk_UA.dic"),
    "be": ("hunspell-be", "be_BY.dic"),
    "bg": ("hunspell-bg", "bg_BG.dic"),
    "sr": ("hunspell-sr", "sr_RS.dic"),
    "he": ("hunspell-he", "he_IL.dic"),
    "ar": ("hunspell-ar", "ar.dic"),
    "th": ("hunspell-th", "th_TH.dic"),
    "vi": ("hunspell-vi", "vi_VN.dic"),
}

# Debian packages whose translations (.mo) are counted as running text of each language, beside
# the dictionaries. English is counted from the original messages of the German translations.
# detect/evaluate.py measures on the translations of other packages.
RUNNING_TEXT_PACKAGES = ["coreutils", "libc-l10n", "dpkg", "apt", "libapt-pkg6.0", "bash", "findutils", "grep",
                         "sed", "tar", "wget", "diffutils", "gettext", "gettext-base", "gnupg-l10n", "xkb-data",
                         "packagekit", "systemd", "iso-codes", "man-db", "login", "make", "psmisc", "xz-utils",
                         "adduser", "appstream", "libavahi-common-data"]
# Locale folder names of a language, where they differ from its code.
LOCALES = {"nb": ["nb", "no"]}
# Running text taken per language at most (whole messages, in a fixed order).
RUNNING_TEXT_CHARACTERS = 300000
# Share of the counts that running text gets beside the dictionary, once it has this many letters
# (less text gets a share in proportion).
RUNNING_TEXT_SHARE = 0.75
RUNNING_TEXT_FULL = 50000

# Letter classes shared by every language; the letters of the alphabets follow them. A letter
# outside a language's alphabet is FOREIGN when it is of the language's own script, and
# FOREIGN_SCRIPT when of another (Greek letters in Italian text). Digits are learned from running
# text: what precedes a number tells "#12" from "Æ12".
GAP, PUNCTUATION, FOREIGN, SYMBOL, GRAPHIC, CONTROL, SENTENCE_END, FOREIGN_SCRIPT, DIGIT = range(9)
CLASS_COUNT = 9
# Fixed probabilities of the classes that word lists cannot teach: common punctuation,
# a letter outside the language's alphabet, a symbol (other signs, no-break space,
# typographic punctuation), a graphic (arrows, mathematical signs, box drawing, shapes, and the
# signs that prose hardly ever uses), a control character. Graphics come in runs, as the frames of
# tables.
FIXED_PROBABILITY = {PUNCTUATION: 2.0 ** -5, FOREIGN: 2.0 ** -18, SYMBOL: 2.0 ** -9, GRAPHIC: 2.0 ** -14,
                     CONTROL: 2.0 ** -20, SENTENCE_END: 2.0 ** -8, FOREIGN_SCRIPT: 2.0 ** -22}
# Scripts whose letters count as another script's foreign letters (FOREIGN_SCRIPT).
SCRIPTS = ("LATIN", "GREEK", "CYRILLIC", "HEBREW", "ARABIC", "THAI")
# A letter right after "!" or "?" is rarer than after a space by this factor: a space or line end
# follows them.
LETTER_AFTER_SENTENCE_END = 2.0 ** -4
GRAPHIC_AFTER_GRAPHIC = 0.5
# In running text a space or line end is now and then followed by another.
GAP_AFTER_GAP = 0.1
# How strongly a pair's estimate leans on the single letter's frequency (additive smoothing).
SMOOTHING = 20.0
# A letter or sign joins a language's alphabet when its count is at least this share of the
# language's letters.
ALPHABET_SHARE = 1e-5
# A page can write a language when its letters cover at least this share of the language's letters.
COVERAGE = 0.97
# Words taken from each dictionary at most (every n-th word of a larger one).
MAX_WORDS = 50000
# Costs are -log2(probability) in steps of 1/COST_SCALE bit, at most 255.
COST_SCALE = 8

# Letters that stand for one another in the pages' repertoires: Romanian comma-below letters are
# written with the cedilla letters the code pages have.
SAME_LETTER = {"ș": "ş", "ț": "ţ", "Ș": "ş", "Ț": "ţ"}
# Ligatures that the pages lack, written as their letters (Dutch ij).
LIGATURES = {ord("ĳ"): "ij", ord("Ĳ"): "IJ"}
SPACES = set(" \t\n\v\f\r")
# The next line character (U+0085) counts as punctuation, so that of two EBCDIC pages that differ
# only in which of 0x15 and 0x25 is the line feed, the one that reads the file's line ends as
# line feeds wins.
COMMON_PUNCTUATION = set(".,;:'\"()-/%\x85")
SENTENCE_ENDS = set("!?")
# Signs that prose hardly ever uses; the national EBCDIC and DOS pages put letters in their places.
RARE_SIGNS = set("`{}|~\\^@$¦¤¨¯¸´¬¢¹²³¼½¾†‡‰¶ˆ˜")
# A symbol or foreign letter right after a letter (inside a word or at its end) is rarer than after
# a space, and a letter right after one rarer than after a space, by these factors.
SYMBOL_AFTER_LETTER = 2.0 ** -3
LETTER_AFTER_SYMBOL = 2.0 ** -2
# A graphic or a letter of another script right after a letter, and a letter right after a graphic,
# are rarer still: box drawing frames text, it does not sit in words.
GRAPHIC_AFTER_LETTER = 2.0 ** -4
LETTER_AFTER_GRAPHIC = 2.0 ** -4
# Languages written in another script than Latin, whose text carries Latin-script terms: their
# words are counted with English words, as many as this share of theirs.
OTHER_SCRIPTS = {"el", "ru", "uk", "be", "bg", "sr", "he", "ar", "th"}
LATIN_SHARE = 0.15


def is_presentation_form(ch):
    return 0xFB50 <= ord(ch) <= 0xFDFF or 0xFE70 <= ord(ch) <= 0xFEFF


def fold(ch):
    """The letter a character counts as: lower case, Arabic presentation forms as their letter."""
    ch = SAME_LETTER.get(ch, ch)
    if is_presentation_form(ch):
        ch = unicodedata.normalize("NFKC", ch)[:1] or ch
    lower = ch.lower()
    return lower if len(lower) == 1 else ch


def is_letter(ch):
    category = unicodedata.category(ch)
    return category[0] == "L" and category != "Lm" or category[0] == "M"


def character_class(ch):
    """The class of a character that is not a letter."""
    if ch in SPACES:
        return GAP
    if ch in "0123456789":
        return DIGIT
    if ch in COMMON_PUNCTUATION:
        return PUNCTUATION
    if ch in SENTENCE_ENDS:
        return SENTENCE_END
    if unicodedata.category(ch) in ("Cc", "Cn", "Co", "Cs", "Cf"):
        return CONTROL
    if 0x2190 <= ord(ch) <= 0x26FF or ch in RARE_SIGNS:
        return GRAPHIC
    return SYMBOL


def page_form(text, table):
    """The text as a page writes it: a character the page lacks becomes a letter the page has
    followed by the combining marks that letter lacks, as Vietnamese is written in 1258."""
    repertoire = set(table)
    out = []
    for ch in text:
        if ord(ch) in repertoire:
            out.append(ch)
            continue
        base, *marks = unicodedata.normalize("NFD", ch)
        for kept in sorted(itertools.product((True, False), repeat=len(marks)), key=lambda k: -sum(k)):
            head = unicodedata.normalize("NFC", base + "".join(m for m, keep in zip(marks, kept) if keep))
            if len(head) == 1 and ord(head) in repertoire:
                out.append(head + "".join(m for m, keep in zip(marks, kept) if not keep))
                break
        else:
            out.append(ch)
    return "".join(out)


# Languages whose text is written in a page's form before counting (the page's own number).
PAGE_FORM = {"vi": 1258}


@functools.cache
def dictionary_words(path):
    """The words of a hunspell dictionary, in the encoding its .aff file names: every n-th of a
    dictionary of more than MAX_WORDS."""
    encoding = "utf-8"
    with path.with_suffix(".aff").open("rb") as aff:
        lines = list(itertools.islice(aff, 200))
    for line in lines:
        fields = line.split()
        if len(fields) >= 2 and fields[0] == b"SET":
            encoding = fields[1].decode("ascii").lower().replace("microsoft-", "")
            break
    lines = path.read_bytes().split(b"\n")[1:]
    words = []
    for line in lines[::max(1, len(lines) // MAX_WORDS)]:
        word = line.decode(encoding).strip("\r").split("\t")[0].split(" ")[0]
        word = word.replace("\\/", "\x00").split("/")[0].replace("\x00", "/")
        if word:
            words.append(unicodedata.normalize("NFC", word))
    return words


def mo_messages(path):
    """(original, translation) of each message of a .mo file, each plural form apart, without the
    header and without those left as they were."""
    data = path.read_bytes()
    order = "<" if data[:4] == b"\xde\x12\x04\x95" else ">"
    count, originals, translations = struct.unpack(order + "III", data[8:20])

    def string(table, i):
        length, offset = struct.unpack(order + "II", data[table + 8 * i:table + 8 * i + 8])
        return data[offset:offset + length].decode("utf-8", "replace")
    out = []
    for i in range(count):
        original, text = string(originals, i), string(translations, i)
        if original and text != original:
            forms = original.split("\0")
            out += [(forms[min(n, len(forms) - 1)], s) for n, s in enumerate(text.split("\0")) if s and s not in forms]
    return out


def translations(packages):
    """The .mo files that the installed Debian packages carry, by locale folder name."""
    files = collections.defaultdict(list)
    listing = subprocess.run(["dpkg", "-L", *packages], capture_output=True, text=True)
    if listing.returncode != 0:
        raise SystemExit(f"a package of translations is missing: install the Debian packages {' '.join(packages)}\n"
                         + listing.stderr)
    for line in listing.stdout.splitlines():
        parts = pathlib.Path(line).parts
        if line.endswith(".mo") and len(parts) > 4 and parts[3] == "locale":
            if not pathlib.Path(line).exists():
                raise SystemExit(f"{line} is missing: install the Debian packages {' '.join(packages)} with their "
                                 "translations (not excluded by dpkg's path-exclude)")
            files[parts[4]].append(pathlib.Path(line))
    return {locale: sorted(paths) for locale, paths in files.items()}


def running_text(language, files):
    """Messages of the translations into the language (English: the original messages), distinct,
    in the order of their hashes, up to RUNNING_TEXT_CHARACTERS."""
    messages = set()
    for locale in ["de"] if language == "en" else LOCALES.get(language, [language]):
        for path in files.get(locale, []):
            messages.update(unicodedata.normalize("NFC", pair[language != "en"]) for pair in mo_messages(path))
    text, size = [], 0
    for message in sorted(messages, key=lambda m: hashlib.sha1(m.encode()).digest()):
        if size >= RUNNING_TEXT_CHARACTERS:
            break
        text.append(message)
        size += len(message) + 1
    return "\n".join(text)


def is_sign(ch):
    """Whether a character is a sign whose frequency the models learn from running text: what is
    neither letter, digit, space nor control."""
    return not is_letter(ch) and character_class(ch) in (PUNCTUATION, SYMBOL, GRAPHIC,
                                                                             SENTENCE_END)


def script(ch):
    name = unicodedata.name(ch, "").split(" ")[0]
    return name if name in SCRIPTS else None


def count_text(text):
    """How often each letter or sign follows each other in the text (the edges of a word pair a
    letter with GAP; classes are numbers, letters and signs characters)."""
    text = text.translate(LIGATURES)
    # Classes become control characters here, letters and signs stay themselves.
    text = "\0" + text.translate({ord(ch): fold(ch) if is_letter(ch) else ch if is_sign(ch) else
                                   chr(character_class(ch)) for ch in set(text)}) + "\0"
    pairs = collections.Counter(zip(text, text[1:]))
    del pairs["\0", "\0"]

    def symbol(ch):
        return ch if is_letter(ch) or is_sign(ch) else ord(ch)
    return {(symbol(a), symbol(b)): n for (a, b), n in pairs.items()}


def count_language(language, pages, files):
    """How often each letter or sign occurs in the language's text, and each pair of neighbours:
    the dictionary's words and the running text, weighed by RUNNING_TEXT_SHARE."""
    package, name = SOURCES[language]
    path = DICTIONARIES / name
    if not path.exists():
        raise SystemExit(f"{path} is missing: install the Debian package {package}")
    words = dictionary_words(path)
    if language in OTHER_SCRIPTS:
        english = dictionary_words(DICTIONARIES / SOURCES["en"][1])
        words += english[::max(1, round(len(english) / (LATIN_SHARE * len(words))))]
    texts = [" ".join(words), running_text(language, files)]
    if language in PAGE_FORM:
        texts = [page_form(text, pages[PAGE_FORM[language]][3]) for text in texts]
    dictionary, running = (count_text(text) for text in texts)

    def letter_count(pairs):
        return sum(n for (first, _), n in pairs.items() if isinstance(first, str) and is_letter(first))
    dictionary_letters, running_letters = letter_count(dictionary), letter_count(running)
    share = RUNNING_TEXT_SHARE * min(1.0, running_letters / RUNNING_TEXT_FULL)
    weight = share / (1 - share) * dictionary_letters / running_letters if running_letters else 0.0
    pairs = collections.Counter(dictionary)
    for key, n in running.items():
        pairs[key] += n * weight
    counts = collections.Counter()
    for (first, _), n in pairs.items():
        if isinstance(first, str):
            counts[first] += n
    return counts, dict(pairs)


def build_counted_language(language, pages, files):
    counts, pairs = count_language(language, pages, files)
    return letters_only(counts), *build_language(counts, pairs)


def letters_only(counts):
    return {ch: n for ch, n in counts.items() if is_letter(ch)}


def cost(probability):
    return min(255, round(-math.log2(probability) * COST_SCALE))


def language_script(counts):
    """The script of a language: that of its most frequent letter."""
    return script(max(letters_only(counts).items(), key=lambda item: (item[1], item[0]))[0])


def fallback_class(symbol, own_script):
    """The class a letter or sign outside a language's alphabet counts as."""
    if is_letter(symbol):
        return FOREIGN if script(symbol) in (None, own_script) else FOREIGN_SCRIPT
    return character_class(symbol)


def build_language(counts, pairs):
    """The alphabet (letters and signs by frequency) and the costs of single classes and of pairs."""
    total_letters = sum(letters_only(counts).values())
    own_script = language_script(counts)
    alphabet = sorted((ch for ch, n in counts.items() if n >= 3 and n >= ALPHABET_SHARE * total_letters),
                      key=lambda ch: (-counts[ch], ch))[:250 - CLASS_COUNT]
    index = {ch: CLASS_COUNT + i for i, ch in enumerate(alphabet)}
    index.update((c, c) for c in range(CLASS_COUNT))
    size = CLASS_COUNT + len(alphabet)
    fixed = sum(FIXED_PROBABILITY.values())

    def local(symbol):
        return index[symbol] if symbol in index else fallback_class(symbol, own_script)

    counts = [[0] * size for _ in range(size)]
    for (first, second), n in pairs.items():
        counts[local(first)][local(second)] += n
    class_totals = [sum(counts[row][column] for row in range(size)) for column in range(size)]
    # One count more of each learned class and letter, so that none the text lacks (digits in a word
    # list) is impossible.
    class_totals = [n + 1 for n in class_totals]
    learned_total = sum(class_totals[column] for column in range(size) if column not in FIXED_PROBABILITY)
    single = [0.0] * size
    for column in range(size):
        if column in FIXED_PROBABILITY:
            single[column] = FIXED_PROBABILITY[column]
        else:
            single[column] = (1 - fixed) * class_totals[column] / learned_total

    def row_probabilities(row):
        """The probabilities of what follows; a sign of the alphabet is not rarer than the signs of
        its class that the text lacks."""
        probabilities = list(learned_row_probabilities(row))
        for column, sign_class in sign_classes.items():
            probabilities[column] = max(probabilities[column], probabilities[sign_class])
        return probabilities

    def learned_row_probabilities(row):
        if row == PUNCTUATION:
            return learned_row_probabilities(GAP)
        if row == GRAPHIC:
            return [p * (1 - GRAPHIC_AFTER_GRAPHIC) * (LETTER_AFTER_GRAPHIC if column >= CLASS_COUNT else 1)
                    + (GRAPHIC_AFTER_GRAPHIC if column == GRAPHIC else 0) for column, p in enumerate(single)]
        if row in (SYMBOL, FOREIGN, SENTENCE_END):
            factor = LETTER_AFTER_SYMBOL if row == SYMBOL else LETTER_AFTER_SENTENCE_END
            letters = sum(single[CLASS_COUNT:])
            scale = (1 - factor * letters) / (1 - letters)
            return [p * (factor if column >= CLASS_COUNT else scale) for column, p in enumerate(single)]
        if row in FIXED_PROBABILITY:
            return single
        total = sum(counts[row][column] for column in range(size) if column not in FIXED_PROBABILITY)
        learned = [0.0 if column in FIXED_PROBABILITY else
                   (counts[row][column] + SMOOTHING * single[column]) / (total + SMOOTHING * (1 - fixed))
                   for column in range(size)]
        if row == GAP:
            learned = [p * (1 - GAP_AFTER_GAP) for p in learned]
            learned[GAP] += GAP_AFTER_GAP
        probabilities = [FIXED_PROBABILITY[column] if column in FIXED_PROBABILITY else (1 - fixed) * learned[column]
                         for column in range(size)]
        if row >= CLASS_COUNT:
            factors = {SYMBOL: SYMBOL_AFTER_LETTER, FOREIGN: SYMBOL_AFTER_LETTER, GRAPHIC: GRAPHIC_AFTER_LETTER,
                       FOREIGN_SCRIPT: GRAPHIC_AFTER_LETTER}
            rarer = sum(probabilities[column] for column in factors)
            scale = (1 - sum(probabilities[column] * factor for column, factor in factors.items())) / (1 - rarer)
            probabilities = [p * factors.get(column, scale) for column, p in enumerate(probabilities)]
        return probabilities

    sign_classes = {index[ch]: fallback_class(ch, own_script) for ch in alphabet if not is_letter(ch)}
    pair_costs = [cost(p) for row in range(size) for p in row_probabilities(row)]
    return alphabet, [cost(p) for p in single], pair_costs, own_script


def page_symbols(table, symbol_ids):
    """The class or global letter number of each byte of a page."""
    out = []
    ascii_based = all(table[byte] == byte for byte in range(0x20, 0x7F))
    for byte, unit in enumerate(table):
        ch = chr(unit)
        # Each byte is what the page's table reads it as, as conversion reads it: where 29001 shows
        # signs for the bytes below 0x20, a line end read with it is a sign, and text with line
        # ends is not right in it. A page that reads a byte above 0x7F as an ASCII character
        # strips a bit; no text is written that way; and there a C1 control (0x80-0x9F, U+0085
        # included) is a control, not a line end.
        if 0xD800 <= unit <= 0xDFFF or ascii_based and byte >= 0x80 and unit < 0xA0:
            out.append(CONTROL)
        elif is_letter(ch):
            out.append(symbol_ids.get(fold(ch), FOREIGN))
        else:
            out.append(symbol_ids.get(ch, character_class(ch)))
    return out


@functools.cache
def written_letters(table):
    return {fold(chr(unit)) for unit in table}


def coverage(letters, table):
    written = written_letters(tuple(table))
    total = sum(letters.values())
    return sum(n for ch, n in letters.items() if ch in written) / total


def c_array(values, indent="    ", per_line=24):
    return [indent + ",".join(str(v) for v in values[i:i + per_line]) + "," for i in range(0, len(values), per_line)]


def generate():
    pages = {page[0]: page for page in (parse(p) for p in DATA.glob("*.txt"))}
    files = translations(RUNNING_TEXT_PACKAGES)
    # Each language is counted and built apart, on as many processors as there are.
    with multiprocessing.Pool(len(os.sched_getaffinity(0))) as pool:
        built = pool.starmap(build_counted_language, [(language, pages, files) for language in SOURCES])
    languages = dict(zip(SOURCES, built))
    letters_of_all = sorted({ch for _, alphabet, *_ in languages.values() for ch in alphabet})
    symbol_ids = {ch: CLASS_COUNT + i for i, ch in enumerate(letters_of_all)}

    out = [
        "// Generated by generate_models.py from the dictionaries it names and ../codepage/data/*.txt.",
        "// Do not edit.",
        '#include "detect/DetectionModels.h"',
        "",
        "namespace Velmo::Version6::Detection {",
        "namespace {",
        "",
        f"static_assert(kClassCount == {CLASS_COUNT});",
        f"static_assert(kCostScale == {COST_SCALE});",
        "",
        "// The letters and signs that some language's alphabet has, after the classes; a page's symbols",
        "// number them.",
        "constexpr char32_t kLetters[] = {",
        *c_array([f"0x{ord(ch):04x}" for ch in letters_of_all], per_line=12),
        "};",
        "",
    ]
    for language, (_, alphabet, single, pair_costs, own_script) in languages.items():
        ident = language.capitalize()
        out += [f"constexpr std::uint16_t k{ident}Alphabet[] = {{",
                *c_array([symbol_ids[ch] for ch in alphabet]),
                "};",
                f"constexpr std::uint8_t k{ident}Fallback[] = {{",
                *c_array([fallback_class(ch, own_script) for ch in letters_of_all], per_line=32),
                "};",
                f"constexpr std::uint8_t k{ident}Single[] = {{",
                *c_array(single),
                "};",
                f"constexpr std::uint8_t k{ident}Pairs[] = {{",
                *c_array(pair_costs, per_line=32),
                "};",
                ""]
    out.append("constexpr LanguageModel kLanguages[] = {")
    for language in languages:
        ident = language.capitalize()
        out.append(f'    {{"{language}", k{ident}Alphabet, k{ident}Fallback, k{ident}Single, k{ident}Pairs}},')
    out += ["};", ""]

    language_index = {language: i for i, language in enumerate(languages)}
    out.append("constexpr PageModel kPages[] = {")
    for number in sorted(pages):
        table = pages[number][3]
        served = [language_index[language] for language, (letters, *_) in languages.items()
                  if coverage(letters, table) >= COVERAGE]
        mask = sum(1 << i for i in served)
        forms = sum(1 << byte for byte, unit in enumerate(table) if is_presentation_form(chr(unit)))
        form_words = ", ".join(f"0x{forms >> (64 * i) & (2 ** 64 - 1):016x}u" for i in range(4))
        out.append(f"    {{{number}, 0x{mask:016x}u, {{{form_words}}}, {{")
        out += c_array(page_symbols(table, symbol_ids), indent="        ")
        out.append("    }},")
    out += [
        "};",
        "",
        "}  // namespace",
        "",
        "std::span<const char32_t> Letters() noexcept { return kLetters; }",
        "std::span<const LanguageModel> Languages() noexcept { return kLanguages; }",
        "std::span<const PageModel> Pages() noexcept { return kPages; }",
        "",
        "}  // namespace Velmo::Version6::Detection",
        "",
    ]
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", type=pathlib.Path, default=OUTPUT)
    args = parser.parse_args()
    args.output.write_text(generate(), encoding="ascii")


if __name__ == "__main__":
    main()
