import array
import codecs
import io
import os
import re
import sys
import threading
import unittest

import version6

from tests.support import Version6TestCase

# Lines of text with pairs (bytes 200, 201), a lone high surrogate before a line end, and mapped bytes.
DATA = b"Kunde;Betrag\r\nM\x81ller;17 \xd5\r\n\xc8\xc9 Stra\xe1e;\xc8\r\n\x15 Ende;0\r\n" * 3


class CodecTest(Version6TestCase):
    def setUp(self):
        super().setUp()
        self.converter = version6.Converter(self.folder, "pairs", 850)
        self.name = "v6-test-pairs-850"
        self.converter.register(self.name)
        self.addCleanup(version6.unregister, self.name)
        self.text = self.converter.decode(DATA)

    def test_names_as_the_codecs_machinery_normalises_them(self):
        for name in (self.name, "V6 TEST PAIRS 850", "v6_test_pairs_850"):
            with self.subTest(name):
                self.assertEqual(DATA.decode(name), self.text)
                self.assertEqual(self.text.encode(name), DATA)
        self.assertEqual(codecs.lookup(self.name).name, self.name)

    def test_register_again_replaces_and_other_codecs_are_refused(self):
        version6.register(self.name, version6.Converter(self.folder, "de", 850))
        self.assertEqual(b"\xc8".decode(self.name), "╚")  # code page 850 without the surrogate mapping
        with self.assertRaises(ValueError):
            self.converter.register("utf-8")
        version6.unregister(self.name)
        with self.assertRaises(LookupError):
            codecs.lookup(self.name)

    def test_decode_reports_the_bytes_consumed_whatever_the_item_size(self):
        data = array.array("H", [0x81C8, 0x41C9])  # 4 bytes in 2 items
        text, consumed = codecs.lookup(self.name).decode(data)
        self.assertEqual((text, consumed), (self.converter.decode(bytes(data)), 4))
        decoder = codecs.getincrementaldecoder(self.name)()
        self.assertEqual(decoder.decode(data) + decoder.decode(b"", final=True), text)

    def test_register_says_what_it_wants(self):
        uninitialised = version6.Converter.__new__(version6.Converter)
        cases = [((None, self.converter), TypeError, "codec's name as a str"),
                 ((self.name, None), TypeError, "wants a version6.Converter"),
                 ((self.name, uninitialised), ValueError, "initialised converter")]
        for arguments, error, message in cases:
            with self.subTest(arguments=arguments), self.assertRaisesRegex(error, message):
                version6.register(*arguments)
        with self.assertRaisesRegex(TypeError, "codec's name as a str"):
            self.converter.register(None)

    def test_registering_hides_no_registered_name_from_other_threads(self):
        failures = []
        done = threading.Event()

        def decode_meanwhile():
            while not done.is_set():
                try:
                    b"x".decode(self.name)
                except LookupError as error:
                    failures.append(error)

        # Thread switches as often as the interpreter allows, so that some fall between the steps
        # of registering (a few seconds' worth of registrations, as they fall differently each time).
        self.addCleanup(sys.setswitchinterval, sys.getswitchinterval())
        for interval in (1e-6, 1e-5, 1e-4):
            sys.setswitchinterval(interval)
            done.clear()
            decoding = threading.Thread(target=decode_meanwhile)
            decoding.start()
            try:
                for _ in range(20000):
                    self.converter.register("v6-test-other")
                    version6.unregister("v6-test-other")
            finally:
                done.set()
                decoding.join()
        self.assertEqual(failures[:1], [])

    def test_codec_info_used_after_the_name_is_registered_again_or_forgotten(self):
        info = codecs.lookup(self.name)
        version6.Converter(self.folder, "de", 850).register(self.name)
        self.assertEqual(info.decode(b"\xc8"), ("╚", 1))  # the converter registered now
        version6.unregister(self.name)
        with self.assertRaisesRegex(LookupError, self.name):
            info.decode(b"a")

    def test_errors_argument_is_checked_as_cpython_codecs_check_it(self):
        ours, cpython = codecs.lookup(self.name), codecs.lookup("cp850")
        for errors in (42, b"strict", 1.5, None, "strict", "no-such-handler"):
            for function, argument in (("decode", b"a"), ("encode", "a")):
                with self.subTest(function=function, errors=errors):
                    self.assertEqual(outcome(getattr(ours, function), argument, errors, wording=False),
                                     outcome(getattr(cpython, function), argument, errors, wording=False))

    def test_incremental_decoder_refuses_what_is_not_bytes_whatever_is_waiting(self):
        for waiting in (b"", b"\xc8"):  # byte 200 converts to a high surrogate, which waits for the next piece
            for wrong in (5, [65, 66], "ab", None):
                with self.subTest(waiting=waiting, wrong=wrong):
                    ours, cpython = codecs.getincrementaldecoder(self.name)(), codecs.getincrementaldecoder("cp850")()
                    self.assertEqual((ours.decode(waiting), cpython.decode(waiting)[:0]), ("", ""))
                    self.assertEqual(outcome(ours.decode, wrong, wording=False),
                                     outcome(cpython.decode, wrong, wording=False))
                    self.assertEqual(ours.decode(b"\xc9", final=True), self.converter.decode(waiting + b"\xc9"))

    def test_encode_error_handlers_through_the_codec(self):
        self.assertEqual("a\u4e00".encode(self.name, "replace"), b"a?")
        with self.assertRaises(UnicodeEncodeError) as caught:
            "a\u4e00".encode(self.name)
        self.assertEqual(caught.exception.encoding, self.name)

    def test_incremental_decoder_equals_the_whole_in_pieces_of_any_size(self):
        for size in (1, 2, 3, 5, 7, 64):
            with self.subTest(size=size):
                decoder = codecs.getincrementaldecoder(self.name)()
                pieces = [decoder.decode(DATA[i:i + size]) for i in range(0, len(DATA), size)]
                pieces.append(decoder.decode(b"", final=True))
                self.assertEqual("".join(pieces), self.text)

    def test_incremental_decoder_equals_the_whole_cut_anywhere(self):
        # Cut in two anywhere, and in three anywhere in the first third: between the bytes of a
        # pair (200, 201), before and after a lone high surrogate, into empty pieces.
        one = DATA[:len(DATA) // 3]
        cuts = [(DATA, (i,)) for i in range(len(DATA) + 1)]
        cuts += [(one, (i, j)) for i in range(len(one) + 1) for j in range(i, len(one) + 1)]
        for data, cut in cuts:
            bounds = (0,) + cut + (len(data),)
            decoder = codecs.getincrementaldecoder(self.name)()
            ends = list(zip(bounds, bounds[1:]))
            pieces = [decoder.decode(data[a:b], final=i == len(ends) - 1) for i, (a, b) in enumerate(ends)]
            self.assertEqual("".join(pieces), self.converter.decode(data), cut)

    def test_incremental_decoder_goes_on_from_a_saved_state(self):
        whole = self.converter.decode(DATA)
        for cut in range(len(DATA) + 1):
            first = codecs.getincrementaldecoder(self.name)()
            start = first.decode(DATA[:cut])
            second = codecs.getincrementaldecoder(self.name)()
            second.setstate(first.getstate())
            self.assertEqual(start + second.decode(DATA[cut:], final=True), whole, cut)

    def test_lone_high_surrogate_is_kept_at_the_end(self):
        decoder = codecs.getincrementaldecoder(self.name)()
        self.assertEqual(decoder.decode(b"a\xc8"), "a")
        self.assertEqual(decoder.getstate(), (b"\xc8", 0))
        self.assertEqual(decoder.decode(b"", final=True), "\ud83d")

    def test_incremental_encoder(self):
        encoder = codecs.getincrementalencoder(self.name)()
        self.assertEqual(b"".join(encoder.encode(self.text[i:i + 3]) for i in range(0, len(self.text), 3)), DATA)

    def test_open_reads_and_writes_files(self):
        path = os.path.join(self.folder, "data.csv")
        with open(path, "w", encoding=self.name, newline="") as out:
            out.write(self.text)
        with open(path, "rb") as raw:
            self.assertEqual(raw.read(), DATA)
        with open(path, encoding=self.name, newline="") as text:
            self.assertEqual(text.read(), self.text)
        with open(path, encoding=self.name) as text:
            self.assertEqual(text.readlines(), self.text.replace("\r\n", "\n").splitlines(keepends=True))

    def test_text_io_wrapper_with_odd_chunk_sizes(self):
        for chunk in (1, 3, 7, 8192):
            with self.subTest(chunk=chunk):
                wrapper = io.TextIOWrapper(io.BufferedReader(io.BytesIO(DATA), buffer_size=chunk),
                                           encoding=self.name, newline="")
                wrapper._CHUNK_SIZE = chunk
                self.assertEqual(wrapper.read(), self.text)

    def test_stream_reader_and_writer(self):
        # Reads of one byte cannot tell a pair's high half from the last byte: see StreamReader.
        for size in (2, 5, -1):
            with self.subTest(size=size):
                reader = codecs.getreader(self.name)(io.BytesIO(DATA))
                pieces = []
                while piece := reader.read(size):
                    pieces.append(piece)
                self.assertEqual("".join(pieces), self.text)
        stream = io.BytesIO()
        codecs.getwriter(self.name)(stream).write(self.text)
        self.assertEqual(stream.getvalue(), DATA)

    def test_pandas_read_csv(self):
        try:
            import pandas
        except ImportError:
            self.skipTest("pandas is not installed")
        path = os.path.join(self.folder, "kunden.csv")
        with open(path, "wb") as out:
            out.write(b"Kunde;Betrag\r\nM\x81ller;17 \xd5\r\nStra\xe1e;\x15 2\r\n")
        frame = pandas.read_csv(path, sep=";", encoding=self.name)
        self.assertEqual(list(frame["Kunde"]), ["Müller", "Straße"])
        self.assertEqual(list(frame["Betrag"]), ["17 €", "§ 2"])


def outcome(function, *arguments, wording=True):
    """What a call gives: ("ok", result), or the exception's type with, for UnicodeEncodeError,
    the span it names, and otherwise (with `wording`) its message with codec names taken out, so
    that CPython's wording and ours compare."""
    try:
        return "ok", function(*arguments)
    except UnicodeEncodeError as error:
        return "UnicodeEncodeError", error.start, error.end
    except (TypeError, ValueError, LookupError, OverflowError, IndexError) as error:
        return (type(error).__name__,) + ((re.sub(r"'[^']*' codec", "a codec", str(error)),) if wording else ())


class CPythonCodecTest(Version6TestCase):
    """Our codec over a code page unchanged by its mapping file, beside CPython's codec of that
    code page."""

    HANDLERS = ("strict", "ignore", "replace", "xmlcharrefreplace", "backslashreplace", "surrogateescape",
                "namereplace", "surrogatepass", "no-such-handler")
    # Runs of characters without a byte (CJK, a character beyond U+FFFF, lone surrogates, the
    # euro sign, which 1252 has and 850 lacks) among characters with one.
    TEXTS = ("a\u4e00\u4e00b\u4e00", "\u4e00", "a\U0001f600b", "\udc80\udcff", "a\udc80\u4e00b", "\ud800",
             "\xe9\u4e2d\xfc\u20ac", "<\u4e00>" * 5)

    def setUp(self):
        super().setUp()
        self.codecs = {}
        for codepage in (850, 1252):
            name = f"v6-test-plain-{codepage}"
            version6.Converter(self.folder, "plain", codepage).register(name)
            self.addCleanup(version6.unregister, name)
            self.codecs[name] = f"cp{codepage}"

    def compare(self, text, errors):
        for ours, cpython in self.codecs.items():
            with self.subTest(codec=cpython, text=text, errors=errors):
                self.assertEqual(outcome(text.encode, ours, errors), outcome(text.encode, cpython, errors))

    def test_error_handlers(self):
        for errors in self.HANDLERS:
            for text in self.TEXTS:
                if not (errors == "replace" and "\U0001f600" in text):  # "?" per UTF-16 unit: two there
                    self.compare(text, errors)

    def test_handler_results_are_checked(self):
        results = ["foo", (1, 2, 3), ("foo", 1, 3), ("foo",), 42, ["x", 2], (bytearray(b"ab"), 2),
                   (memoryview(b"ab"), 2), ("x", 2**70), ("x", -2**70), ("x", "1"), ("x", 1.5), ("x", 100),
                   ("x", -100), ("x", -1), (b"\xff\x00", 2), ("\u4e00", 2), ("<\U0001f600>", 2), ("", 2),
                   ("\xe9", 2), (b"", 2)]
        self.addCleanup(codecs.register_error, "test.v6.result", codecs.strict_errors)
        for result in results:
            codecs.register_error("test.v6.result", lambda error, result=result: result)
            self.compare("a\u4e00b", "test.v6.result")

    def test_handler_is_given_each_run_once(self):
        text = "a\u4e00\u4e00b\u20ac\U0001f600c\udc80"
        self.addCleanup(codecs.register_error, "test.v6.spans", codecs.strict_errors)
        for ours, cpython in self.codecs.items():
            calls, encoded = {ours: [], cpython: []}, {}
            for name, spans in calls.items():
                codecs.register_error("test.v6.spans", lambda error, spans=spans: (
                    spans.append((error.encoding, error.start, error.end)) or "?", error.end))
                encoded[name] = text.encode(name, "test.v6.spans")
            self.assertEqual(encoded[ours], encoded[cpython])
            self.assertEqual(calls[ours], [(ours, start, end) for _, start, end in calls[cpython]])

    def test_built_in_handlers_are_run_without_calling_into_python(self):
        # CPython's own code page codecs run these three themselves, whatever is registered under their names.
        for errors in ("strict", "ignore", "xmlcharrefreplace"):
            self.addCleanup(codecs.register_error, errors, codecs.lookup_error(errors))
            codecs.register_error(errors, lambda error: ("!", error.end))
            for text in self.TEXTS:
                self.compare(text, errors)

    def test_stream_writer_and_incremental_encoder_use_the_handler(self):
        for ours, cpython in self.codecs.items():
            for errors in ("ignore", "xmlcharrefreplace"):
                with self.subTest(codec=cpython, errors=errors):
                    stream = io.BytesIO()
                    codecs.getwriter(ours)(stream, errors).write("a\u4e00b")
                    encoder = codecs.getincrementalencoder(ours)(errors)
                    self.assertEqual((stream.getvalue(), encoder.encode("a\u4e00b", final=True)),
                                     ("a\u4e00b".encode(cpython, errors),) * 2)


if __name__ == "__main__":
    unittest.main()
