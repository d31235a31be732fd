import array
import codecs
import io
import os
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


if __name__ == "__main__":
    unittest.main()
