import array
import codecs
import os
import pathlib
import pickle
import re
import subprocess
import sys
import threading
import unittest
import warnings
from concurrent.futures import ProcessPoolExecutor
import multiprocessing

import version6
from version6 import _version6

from tests.support import SAMPLE, Version6TestCase, v6conv

GERMAN = b"Gr\x81\xe1e \x15 \xd5"  # code page 850: u-umlaut, sharp s; mapped: section sign, euro sign


class InitTest(Version6TestCase):
    def test_failures_give_reason_path_and_line(self):
        cases = [
            ("missing mapping file", (self.folder, "fr", 850), version6.InitErrorReason.FILE_NOT_FOUND,
             os.path.join(self.folder, "FONTS", "V6DataToWideChar_fr.ASC"), None),
            ("value out of range", (self.folder, "bad", 850), version6.InitErrorReason.VALUE_OUT_OF_RANGE,
             os.path.join(self.folder, "FONTS", "V6DataToWideChar_bad.ASC"), 2),
            ("unsupported code page", (self.folder, "de", 65001), version6.InitErrorReason.UNSUPPORTED_CODE_PAGE,
             None, None),
            ("unsafe language code", (self.folder, "../de", 850), version6.InitErrorReason.UNSAFE_LANGUAGE_CODE,
             None, None),
            ("path with a lone surrogate", (self.folder + "\ud800", "de", 850),
             version6.InitErrorReason.INVALID_ARGUMENT, None, None),
            ("empty folder: FONTS at the root", ("", "de", 850), version6.InitErrorReason.FILE_NOT_FOUND,
             "/FONTS/V6DataToWideChar_de.ASC", None),
        ]
        for description, arguments, reason, path, line in cases:
            with self.subTest(description):
                with self.assertRaises(version6.InitError) as caught:
                    version6.Converter(*arguments)
                error = caught.exception
                self.assertIsInstance(error, ValueError)
                self.assertIs(error.reason, reason)
                self.assertEqual(error.path, path)
                self.assertEqual(error.line, line)
                if path:
                    self.assertIn(os.path.basename(path), str(error))
                self.assertEqual(pickle.loads(pickle.dumps(error)).reason, reason)

    def test_reasons_are_the_codes_of_the_c_interface(self):
        repository = pathlib.Path(__file__).resolve().parents[2]
        header = repository / "public" / "include" / "velmo" / "version6" / "version6.h"
        text = re.sub(r"/\*.*?\*/", "", header.read_text(encoding="utf-8"), flags=re.DOTALL)
        body = re.search(r"typedef enum v6_init_error \{(.*?)\} v6_init_error;", text, re.DOTALL)
        self.assertIsNotNone(body, f"{header} declares no enum v6_init_error")
        codes = {name: int(value) for name, value in re.findall(r"\bV6_INIT_([A-Z_]+)\s*=\s*(\d+)", body.group(1))}
        self.assertEqual(codes.pop("OK", None), 0)
        self.assertEqual({reason.name: reason.value for reason in version6.InitErrorReason}, codes)

    def test_a_code_the_package_does_not_know_reads_as_unexpected_failure(self):
        self.assertIs(version6.InitErrorReason(99), version6.InitErrorReason.UNEXPECTED_FAILURE)
        error = version6.InitError("a newer library's reason", 99, None, None)
        self.assertIs(error.reason, version6.InitErrorReason.UNEXPECTED_FAILURE)
        self.assertEqual(str(error), "a newer library's reason")

    def test_code_page_numbers_beyond_32_bits_are_refused_as_any_unsupported_one(self):
        with self.assertRaises(version6.InitError) as caught:
            version6.Converter(self.folder, "xx", 65001)
        unsupported = caught.exception
        for codepage, number in ((2**31, 2**31), (-2**31 - 1, -2**31 - 1), (2**40, 2**40), (-2**70, -2**70),
                                 ("cp1099511627776", 2**40)):
            with self.subTest(codepage=codepage), self.assertRaises(version6.InitError) as caught:
                version6.Converter(self.folder, "xx", codepage)
            error = caught.exception
            self.assertEqual((error.reason, error.path, error.line),
                             (unsupported.reason, unsupported.path, unsupported.line))
            self.assertEqual(str(error), str(unsupported).replace("65001", str(number)))

    def test_paths_may_be_str_bytes_or_path_like(self):
        for path in (self.folder, os.fsencode(self.folder), pathlib.Path(self.folder)):
            with self.subTest(type(path).__name__):
                converter = version6.Converter(path, "de", 850)
                self.assertEqual(converter.decode(GERMAN), "Grüße § €")
                self.assertEqual(converter.path, os.fspath(path))

    def test_embedded_null_is_refused_before_the_library(self):
        for arguments in ((self.folder + "\0x", "de", 850), (self.folder, "d\0e", 850)):
            with self.assertRaises(ValueError):
                version6.Converter(*arguments)

    def test_attributes(self):
        converter = version6.Converter(self.folder, "de", 850)
        self.assertEqual((converter.language, converter.codepage), ("de", 850))
        self.assertEqual(len(converter.table), 256)
        self.assertEqual((converter.table[21], converter.table[213], converter.table[0x81]), (0xA7, 0x20AC, 0xFC))
        with self.assertRaises(AttributeError):
            converter.codepage = 437

    def test_second_init_is_refused_and_keeps_the_converter(self):
        converter = version6.Converter(self.folder, "de", 850)
        with self.assertRaises(version6.InitError) as caught:
            converter.__init__(self.folder, "pairs", 437)
        self.assertIs(caught.exception.reason, version6.InitErrorReason.ALREADY_INITIALIZED)
        self.assertEqual((converter.language, converter.codepage), ("de", 850))
        self.assertEqual(converter.decode(b"\xd5"), "€")

    def test_uninitialised_converter_raises_instead_of_converting(self):
        converter = version6.Converter.__new__(version6.Converter)
        for call in (lambda: converter.decode(b"a"), lambda: converter.encode("a"), lambda: converter.encode("\u4e00"),
                     lambda: converter.decode_to_utf8(b"a"), lambda: converter.table):
            with self.assertRaises(ValueError):
                call()

    def test_code_pages_by_number_or_name_as_the_command_takes_them(self):
        for codepage, number in ((850, 850), ("850", 850), ("cp850", 850), ("IBM850", 850), ("ibm-850", 850),
                                 ("windows-1252", 1252), ("ISO_8859-15", 28605), ("koi8-r", 20866)):
            with self.subTest(codepage=codepage):
                self.assertEqual(version6.Converter(self.folder, "de", codepage).codepage, number)
        for codepage, error in ((True, TypeError), (False, TypeError), (850.0, TypeError), ("cp", ValueError),
                                ("klingon", ValueError)):
            with self.subTest(codepage=codepage), self.assertRaises(error):
                version6.Converter(self.folder, "de", codepage)
        with self.assertRaises(version6.InitError) as caught:
            version6.Converter(self.folder, "de", "cp932")  # a name of the right form, for the library to refuse
        self.assertIs(caught.exception.reason, version6.InitErrorReason.UNSUPPORTED_CODE_PAGE)

    def test_code_page_spellings_give_the_pages_the_library_gives(self):
        table = pathlib.Path(__file__).resolve().parents[2] / "tests" / "CodePageSpellings.tsv"
        lines = [line for line in table.read_text(encoding="utf-8").split("\n") if line and not line.startswith("#")]
        for line in lines:
            expected, spelling = line.split("\t", 1)
            with self.subTest(spelling=spelling):
                if expected == "-":
                    with self.assertRaises(ValueError) as caught:
                        version6.Converter(self.folder, "de", spelling)
                    self.assertNotIsInstance(caught.exception, version6.InitError)
                elif int(expected) in version6.codepages():
                    self.assertEqual(version6.Converter(self.folder, "de", spelling).codepage, int(expected))
                else:
                    with self.assertRaises(version6.InitError) as caught:
                        version6.Converter(self.folder, "de", spelling)
                    self.assertIn(f"code page {expected} is not supported", str(caught.exception))
        self.assertGreater(len(lines), 0)

    def test_code_page_names_are_those_of_the_command(self):
        command = v6conv()
        if command is None:
            self.skipTest("V6CONV names no v6conv command (CTest passes the one it built)")
        listing = subprocess.run([command, "--list-codepages"], check=True, capture_output=True, text=True).stdout
        listed = {int(number): tuple(names.split(", "))
                  for number, names in re.findall(r"^ *(\d+)  (\S.*?)  +\S", listing, re.MULTILINE)}
        self.assertEqual(version6.codepages(), listed)

    def test_mapping_file_lines_skipped_are_reported_and_warned_about(self):
        fonts = os.path.join(self.folder, "FONTS")
        for language, content in (("utf16", "21\t167\r\n213\t8364\r\n".encode("utf-16")),
                                  ("partly", b"21\t167\r\n\r\nnonsense\r\n213\r\n")):
            with open(os.path.join(fonts, f"V6DataToWideChar_{language}.ASC"), "wb") as out:
                out.write(content)
        # Saved as UTF-16, the two lines are three to the library (the last holds the final NUL byte).
        cases = [("utf16", 3, 1), ("partly", 2, 3), ("de", 0, None)]
        for language, count, first in cases:
            with self.subTest(language), warnings.catch_warnings(record=True) as caught:
                warnings.simplefilter("always")
                converter = version6.Converter(self.folder, language, 850)
                self.assertEqual((converter.skipped_line_count, converter.first_skipped_line), (count, first))
                self.assertEqual(len(caught), 1 if count else 0)
                if count:
                    warning = caught[0]
                    self.assertIs(warning.category, version6.MappingFileWarning)
                    self.assertTrue(issubclass(warning.category, UserWarning))
                    self.assertEqual(warning.filename, __file__)
                    self.assertIn(f"V6DataToWideChar_{language}.ASC: {count} line(s) skipped, the first at line "
                                  f"{first}", str(warning.message))
                    self.assertEqual(warning.message.skipped_line_count, count)
                    # A copy in another process is the same converter: no second warning.
                    pickle.loads(pickle.dumps(converter))
                    self.assertEqual(len(caught), 1)

    def test_every_library_converter_is_released_once(self):
        before = _version6._live_count()
        for _ in range(3):
            with self.assertRaises(version6.InitError):
                version6.Converter(self.folder, "fr", 850)
            version6.Converter(self.folder, "de", 850)
        self.assertEqual(_version6._live_count(), before)


class ConvertersTestCase(Version6TestCase):
    """`converter` maps no surrogates; `pairs` maps bytes 200 and 201 to a surrogate pair."""

    def setUp(self):
        super().setUp()
        self.converter = version6.Converter(self.folder, "de", 850)
        self.pairs = version6.Converter(self.folder, "pairs", 850)


class DecodeTest(ConvertersTestCase):
    def test_every_bytes_like_input(self):
        inputs = [GERMAN, bytearray(GERMAN), memoryview(GERMAN), memoryview(b"xx" + GERMAN)[2:],
                  array.array("B", GERMAN)]
        try:
            import numpy
            inputs.append(numpy.frombuffer(GERMAN, dtype=numpy.uint8))
        except ImportError:
            pass
        for data in inputs:
            with self.subTest(type(data).__name__):
                self.assertEqual(self.converter.decode(data), "Grüße § €")
        with self.assertRaises(TypeError):
            self.converter.decode("text")

    def test_equals_the_table_on_every_byte(self):
        everything = bytes(range(256))
        self.assertEqual(self.converter.decode(everything), "".join(map(chr, self.converter.table)))

    def test_result_is_in_the_narrowest_kind(self):
        # A str in a wider kind than it needs compares unequal to the same text made by Python.
        # Short inputs are narrowed on the stack, longer ones straight into a Latin-1 str (copied
        # when all ASCII), the longest with the GIL released; wider results take a second pass.
        cases = [(b"", ""), (b"plain", "plain"), (b"gr\x81n", "grün"), (b"\x15", "§"), (b"\xd5", "€"),
                 (b"a\xc8\xc9", "a\U0001F600")]
        for count in (64, 300, 40000):
            cases += [(b"plain" * count, "plain" * count), (b"gr\x81n" * count, "grün" * count),
                      (b"x" * count + b"\xd5", "x" * count + "€"), (b"\x15" + b"y" * count, "§" + "y" * count)]
        for converter in (self.converter, self.pairs):
            for data, expected in cases:
                if b"\xc8" in data and converter is self.converter:
                    continue
                with self.subTest(expected=expected[:8], length=len(expected), pairs=converter is self.pairs):
                    text = converter.decode(data)
                    self.assertEqual(text, expected)
                    self.assertEqual(hash(text), hash(expected))
                    self.assertEqual(text.isascii(), expected.isascii())
                    self.assertEqual(sys.getsizeof(text), sys.getsizeof(expected))

    def test_surrogates(self):
        cases = [
            ("pair joins", b"a\xc8\xc9b", "a\U0001F600b"),
            ("lone high surrogate at the end", b"a\xc8", "a\ud83d"),
            ("low before high", b"\xc9\xc8", "\ude00\ud83d"),
            ("high, then a pair", b"\xc8\xc8\xc9", "\ud83d\U0001F600"),
        ]
        for description, data, expected in cases:
            with self.subTest(description):
                self.assertEqual(self.pairs.decode(data), expected)

    def test_to_utf8_equals_decode_then_encode(self):
        cases = [("every byte", self.pairs, bytes(range(256)) * 3, "strict"),
                 ("sample", self.pairs, SAMPLE, "strict"),
                 ("lone surrogate", self.pairs, b"a\xc8b", "surrogatepass"),
                 ("lone surrogate replaced", self.pairs, b"a\xc8b", "replace"),
                 ("large, beyond the thread's buffer", self.pairs, SAMPLE * 20000, "strict"),
                 ("large with a lone surrogate", self.pairs, SAMPLE * 20000 + b"\xc8", "surrogatepass"),
                 ("array of 16-bit items", self.converter, array.array("H", [0x8141, 0xD515]), "strict")]
        for description, converter, data, errors in cases:
            with self.subTest(description):
                self.assertEqual(converter.decode_to_utf8(data, errors),
                                 converter.decode(data).encode("utf-8", errors))
        with self.assertRaises(UnicodeEncodeError) as caught:
            self.pairs.decode_to_utf8(b"a\xc8b")
        self.assertEqual((caught.exception.start, caught.exception.object), (1, "a\ud83db"))

    def test_writing_into_a_buffer_needs_room_for_the_largest_result(self):
        data = b"a\xd5\xc8\xc9"
        for form, encoding, per_byte in ((0, "utf-8", 3), (1, "utf-16-le", 2), (2, "utf-16-be", 2)):
            with self.subTest(encoding):
                out = bytearray(per_byte * (len(data) + 1))  # and the byte a stream may hold from before
                size, held = self.pairs._encode_piece_into(b"", data, out, form, True)
                self.assertEqual((bytes(out[:size]), held), (self.pairs.decode(data).encode(encoding), b""))
                with self.assertRaises(ValueError):
                    self.pairs._encode_piece_into(b"", data, bytearray(per_byte * (len(data) + 1) - 1), form, True)
        self.assertEqual(self.pairs._encode_piece_into(b"", b"\xc8", bytearray(6), 0, True), (None, b""))  # UTF-8 has no lone surrogate
        for form, out in ((3, bytearray(15)), (0, b"read-only buffer")):
            with self.assertRaises((ValueError, BufferError, TypeError)):
                self.pairs._encode_piece_into(b"", data, out, form, True)

    def test_pieces_of_a_stream_hold_a_high_surrogate_for_the_next(self):
        out = bytearray(12)
        self.assertEqual(self.pairs._encode_piece_into(b"", b"a\xc8", out, 0, False), (1, b"\xc8"))
        self.assertEqual(self.pairs._encode_piece_into(b"\xc8", b"", out, 0, True), (None, b"\xc8"))  # lone: as it was
        self.assertEqual(self.pairs._encode_piece_into(b"\xc8", b"\xc9", out, 0, True), (4, b""))
        self.assertEqual(bytes(out[:4]), "\U0001F600".encode("utf-8"))
        self.assertEqual(self.pairs._decode_piece(b"\xc8", b"\xc9b\xc8", False), ("\U0001F600b", b"\xc8"))
        self.assertEqual(self.pairs._decode_piece(b"\xc8", b"", True), ("\ud83d", b""))
        for held in (b"ab", "a", None):
            with self.subTest(held=held), self.assertRaises(ValueError):
                self.pairs._decode_piece(held, b"", True)

    def test_large_input_equals_the_table(self):
        data = bytes(range(256)) * 5000 + b"\xc8\xc9"  # over the GIL release threshold, pairs at the end
        table = "".join(map(chr, self.pairs.table))
        expected = (table * 5000).replace("\ud83d\ude00", "\U0001F600") + "\U0001F600"
        self.assertEqual(self.pairs.decode(data), expected)


class EncodeTest(ConvertersTestCase):
    def test_round_trip_of_every_kind_of_str(self):
        for text in ("plain", "Grüße § €", "\U0001F600 x"):
            with self.subTest(text=text):
                self.assertEqual(self.pairs.decode(self.pairs.encode(text)), text)

    def test_error_handlers(self):
        text = "a€\u4e00b\U0001F601c"  # U+4E00 and U+1F601 have no byte
        cases = [
            ("replace", b"a\xd5?b??c"),  # the library's default character for each UTF-16 code unit
            ("ignore", b"a\xd5bc"),
            ("backslashreplace", b"a\xd5\\u4e00b\\U0001f601c"),
            ("xmlcharrefreplace", b"a\xd5&#19968;b&#128513;c"),
        ]
        for errors, expected in cases:
            with self.subTest(errors):
                self.assertEqual(self.converter.encode(text, errors), expected)

    def test_strict_spans_the_first_run_of_characters_without_a_byte(self):
        cases = [("ab\u4e00", 2, 3), ("\U0001F600a\u4e00", 2, 3), ("é\u4e00x", 1, 2), ("a中中b", 1, 3),
                 ("中\U0001F601中€中", 0, 3), ("x" * 10000 + "中" * 9000 + "y", 10000, 19000)]
        for text, start, end in cases:
            with self.subTest(text=text[:20]):
                with self.assertRaises(UnicodeEncodeError) as caught:
                    self.pairs.encode(text)
                self.assertEqual((caught.exception.start, caught.exception.end), (start, end))
                self.assertEqual(caught.exception.object, text)

    def test_every_kind_of_str_equals_its_characters_one_by_one(self):
        # "\x80" and "\x15" (freed by the mapping file) have no byte: in one-byte strs, runs of
        # them at block edges and ends; in wider strs, beside characters of those kinds.
        missing = "\x80\x15"
        texts = ["", "Grüße", "ü" * 200]
        texts += ["é" * at + missing[: 1 + at % 2] + "x" * 70 for at in (0, 1, 62, 63, 64, 65, 127, 128, 200)]
        texts += ["a" * 100 + "\x80", "€" * 70 + "\x80\x15ü", "\U0001F600" + "é" * 65 + "\x80"]
        for text in texts:
            with self.subTest(text=text[:12], length=len(text)):
                for errors in ("replace", "ignore", "backslashreplace"):
                    self.assertEqual(self.pairs.encode(text, errors),
                                     b"".join(self.pairs.encode(c, errors) for c in text))
                bad = [i for i, c in enumerate(text) if not self.pairs.encode(c, "ignore")]
                if not bad:
                    self.assertEqual(self.pairs.encode(text), b"".join(map(self.pairs.encode, text)))
                    continue
                end = bad[0]
                while end in bad:
                    end += 1
                with self.assertRaises(UnicodeEncodeError) as caught:
                    self.pairs.encode(text=text, errors="strict")
                self.assertEqual((caught.exception.start, caught.exception.end), (bad[0], end))

    def test_arguments_by_keyword_and_refusals(self):
        self.assertEqual(self.converter.encode(text="ü", errors="strict"), b"\x81")
        self.assertEqual(self.converter.decode_to_utf8(data=b"\x81", errors="strict"), "ü".encode())
        for call in (lambda: self.converter.encode(b"bytes"), lambda: self.converter.encode("a", 1),
                     lambda: self.converter.encode("a", text="b"), lambda: self.converter.encode("a", bad=1),
                     lambda: self.converter.encode(), lambda: self.converter.decode_to_utf8("text")):
            with self.assertRaises(TypeError):
                call()

    def test_a_custom_handler_sees_each_run_once_as_with_python_codecs(self):
        def record(error):
            seen.append((error.start, error.end))
            return "<" + "?" * (error.end - error.start) + ">", error.end

        codecs.register_error("version6-test-record", record)
        text = "a中中b€中c"
        seen = []
        latin1 = text.replace("€", "é").encode("latin-1", "version6-test-record")
        python_seen, seen = seen, []
        self.assertEqual(self.converter.encode(text, "version6-test-record"), b"a<??>b\xd5<?>c")
        self.assertEqual(seen, python_seen)
        self.assertEqual(latin1, b"a<??>b\xe9<?>c")

    def test_surrogateescape_gives_the_escaped_bytes(self):
        self.assertEqual(self.converter.encode("a\udcff", "surrogateescape"), b"a\xff")

    def test_large_text_with_an_error_near_the_end(self):
        text = "ü" * 100000 + "\u4e00"
        with self.assertRaises(UnicodeEncodeError) as caught:
            self.converter.encode(text)
        self.assertEqual(caught.exception.start, 100000)
        self.assertEqual(self.converter.encode(text, "ignore"), b"\x81" * 100000)


# Run with each kernel forced (VERSION6_KERNEL): decode and encode of every code page against
# the table and against each character alone, at lengths on both sides of the vector paths.
_EVERY_KERNEL_CHECK = """
import random, sys, version6
from version6._codepages import NAMES
folder = sys.argv[1]
chunks = random.Random(26)
inputs = [bytes(chunks.randrange(256) for _ in range(length)) for length in (24, 300, 3000)]
for page in NAMES:
    converter = version6.Converter(folder, "de", page)
    table = converter.table
    for data in inputs:
        assert converter.decode(data) == "".join(chr(table[b]) for b in data), (page, len(data))
        text = data.decode("latin-1")
        each = b"".join(converter.encode(c, "replace") for c in text[:300])
        assert converter.encode(text, "replace")[:300] == each, (page, len(data))
"""


class EveryKernelTest(Version6TestCase):
    def test_decode_and_encode_equal_the_table_and_single_characters_with_every_kernel(self):
        for kernel in ("scalar", "avx2", "avx512bw", "avx512vbmi", "neon"):  # unsupported: the fastest
            with self.subTest(kernel):
                subprocess.run([sys.executable, "-c", _EVERY_KERNEL_CHECK, self.folder], check=True,
                               env=dict(os.environ, VERSION6_KERNEL=kernel))


def _decode_in_worker(converter, data):
    return converter.decode(data)


class ParallelTest(Version6TestCase):
    def test_uninitialised_converter_refuses_to_pickle(self):
        converter = version6.Converter.__new__(version6.Converter)
        with self.assertRaisesRegex(TypeError, "cannot pickle an uninitialised version6.Converter"):
            pickle.dumps(converter)

    def test_pickles_as_its_arguments(self):
        converter = version6.Converter(pathlib.Path(self.folder), "de", 850)
        copy = pickle.loads(pickle.dumps(converter))
        self.assertIsNot(copy, converter)
        self.assertEqual((copy.path, copy.language, copy.codepage), (self.folder, "de", 850))
        self.assertEqual(copy.decode(GERMAN), "Grüße § €")

    def test_process_pool_converts_with_a_pickled_converter(self):
        converter = version6.Converter(self.folder, "de", 850)
        chunks = [GERMAN * n for n in range(1, 5)]
        context = multiprocessing.get_context("spawn")
        with ProcessPoolExecutor(max_workers=2, mp_context=context) as pool:
            results = list(pool.map(_decode_in_worker, [converter] * len(chunks), chunks))
        self.assertEqual(results, [converter.decode(chunk) for chunk in chunks])

    def test_many_threads_on_one_converter(self):
        converter = version6.Converter(self.folder, "pairs", 850)
        data = (bytes(range(256)) * 512)  # large enough to release the GIL
        expected = converter.decode(data)
        text = "Grüße € " * 10000
        encoded = converter.encode(text)
        failures = []

        def work():
            for _ in range(20):
                if converter.decode(data) != expected or converter.encode(text) != encoded:
                    failures.append(threading.current_thread().name)

        threads = [threading.Thread(target=work) for _ in range(8)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(failures, [])


if __name__ == "__main__":
    unittest.main()
