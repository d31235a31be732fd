import codecs
import multiprocessing
import itertools
import os
import socket
import stat
import subprocess
import tracemalloc
import unittest
from unittest import mock

import version6
from version6 import _files

from tests.support import SAMPLE, Version6TestCase, make_tree, read_tree, v6conv


class ConvertFileTest(Version6TestCase):
    def setUp(self):
        super().setUp()
        self.converter = version6.Converter(self.folder, "pairs", 850)
        self.src = os.path.join(self.folder, "in.dat")
        self.dst = os.path.join(self.folder, "out.txt")
        with open(self.src, "wb") as out:
            out.write(SAMPLE * 50)

    def read(self, path):
        with open(path, "rb") as data:
            return data.read()

    def leftovers(self):
        return [name for name in os.listdir(self.folder) if name.startswith(".v6conv-")]

    def test_every_encoding_equals_decode_then_encode_in_pieces_of_any_size(self):
        text = self.converter.decode(SAMPLE * 50)
        cases = [
            ("utf-8", text.encode("utf-8")),
            ("UTF8", text.encode("utf-8")),
            ("utf-8-sig", text.encode("utf-8-sig")),
            ("utf-16", codecs.BOM_UTF16_LE + text.encode("utf-16-le")),  # little-endian, as the command's
            ("utf-16-le", text.encode("utf-16-le")),
            ("utf-16-be", text.encode("utf-16-be")),
            ("utf-32", text.encode("utf-32")),
        ]
        # Pieces of 1, 2 and 7 bytes split the pair (200, 201) at every place it can be split.
        for size in (1, 2, 7, _files.CHUNK_SIZE):
            for encoding, expected in cases:
                with self.subTest(encoding=encoding, size=size), mock.patch.object(_files, "CHUNK_SIZE", size):
                    self.assertEqual(version6.convert_file(self.src, self.dst, self.converter, encoding),
                                     len(SAMPLE) * 50)
                    self.assertEqual(self.read(self.dst), expected)
        self.assertEqual(self.leftovers(), [])

    def test_memory_stays_bounded_whatever_the_size_of_the_file(self):
        with open(self.src, "wb") as out:
            out.write(SAMPLE * ((24 << 20) // len(SAMPLE)))  # 24 MiB
        for encoding in ("utf-8", "utf-16-be", "cp1252"):
            with self.subTest(encoding):
                version6.convert_file(self.src, self.dst, self.converter, encoding, "replace")  # buffers made
                tracemalloc.start()
                try:
                    version6.convert_file(self.src, self.dst, self.converter, encoding, "replace")
                    peak = tracemalloc.get_traced_memory()[1]
                finally:
                    tracemalloc.stop()
                # A few pieces' worth (the str of a piece and its encoding on the way through Python's
                # codec), far below the file's 24 MiB.
                self.assertLess(peak, 8 * _files.CHUNK_SIZE)

    def test_a_failure_leaves_the_output_as_it_was(self):
        # A lone high surrogate (byte 200 at the end) has no UTF-8; code page 1252 has no U+1F600.
        cases = [("utf-8", SAMPLE + b"ab\xc8", len(SAMPLE) + 2, "U+D83D"),
                 ("cp1252", SAMPLE * 3, SAMPLE.index(b"\xc8"), "U+1F600")]
        # Pieces of 1 and 2 bytes cut the pair that cp1252 fails on, and hold back the lone surrogate.
        for (encoding, data, offset, character), size in itertools.product(cases, (1, 2, 16)):
            with self.subTest(encoding=encoding, size=size):
                with open(self.src, "wb") as out:
                    out.write(data)
                with open(self.dst, "wb") as out:
                    out.write(b"earlier result")
                with mock.patch.object(_files, "CHUNK_SIZE", size), self.assertRaises(version6.ConversionError) as caught:
                    version6.convert_file(self.src, self.dst, self.converter, encoding)
                self.assertEqual(caught.exception.offset, offset)
                self.assertIn(f"in.dat: byte {offset}: ", str(caught.exception))
                self.assertIn(character, str(caught.exception))
                self.assertIsInstance(caught.exception.__cause__, UnicodeEncodeError)
                self.assertEqual(self.read(self.dst), b"earlier result")
                self.assertEqual(self.leftovers(), [])

    def test_lone_surrogates_under_other_error_handlers_and_in_utf16(self):
        with open(self.src, "wb") as out:
            out.write(b"a\xc8")
        text = "a\ud83d"
        for encoding, errors, expected in (("utf-8", "surrogatepass", text.encode("utf-8", "surrogatepass")),
                                           ("utf-8", "replace", b"a?"),
                                           ("utf-16-le", "strict", text.encode("utf-16-le", "surrogatepass"))):
            with self.subTest(encoding=encoding, errors=errors):
                version6.convert_file(self.src, self.dst, self.converter, encoding, errors)
                self.assertEqual(self.read(self.dst), expected)

    def test_refused_outputs(self):
        folder = os.path.join(self.folder, "sub")
        os.mkdir(folder)
        link = os.path.join(self.folder, "link")
        os.symlink(self.src, link)
        for dst, error in ((folder, IsADirectoryError), (self.src, ValueError), (link, ValueError)):
            with self.subTest(dst=dst), self.assertRaises(error):
                version6.convert_file(self.src, dst, self.converter)
        self.assertEqual(self.read(self.src), SAMPLE * 50)
        with self.assertRaises(FileNotFoundError):
            version6.convert_file(os.path.join(self.folder, "missing"), self.dst, self.converter)
        no_folder = os.path.join(self.folder, "no-folder", "out.txt")
        with self.assertRaises(FileNotFoundError) as caught:
            version6.convert_file(self.src, no_folder, self.converter)
        self.assertEqual(caught.exception.filename, no_folder)
        self.assertIn("cannot create the output file", str(caught.exception))
        self.assertEqual(self.leftovers(), [])

    def test_modes_of_new_and_replaced_files(self):
        mask = os.umask(0o027)
        try:
            version6.convert_file(self.src, self.dst, self.converter)
            self.assertEqual(stat.S_IMODE(os.stat(self.dst).st_mode), 0o640)
            os.chmod(self.dst, 0o604)
            version6.convert_file(self.src, self.dst, self.converter)
            self.assertEqual(stat.S_IMODE(os.stat(self.dst).st_mode), 0o604)
        finally:
            os.umask(mask)

    def test_output_through_a_link_replaces_the_file_it_leads_to(self):
        target = os.path.join(self.folder, "target.txt")
        with open(target, "wb") as out:
            out.write(b"old")
        os.symlink(target, self.dst)
        version6.convert_file(self.src, self.dst, self.converter)
        self.assertTrue(os.path.islink(self.dst))
        self.assertEqual(self.read(target), self.converter.decode_to_utf8(SAMPLE * 50))


def _decode_with_codec(name, data):
    return data.decode(name)


class ConvertTreeTest(Version6TestCase):
    """Trees with files to convert, one that fails and entries to skip, converted every way."""

    FILES = {
        "a.dat": SAMPLE,
        "empty.dat": b"",
        "sub/b.dat": SAMPLE * 1000,
        "sub/deeper/c.dat": bytes(range(256)) * 3,
        "zz.dat": SAMPLE * 7,
    }

    def setUp(self):
        super().setUp()
        self.converter = version6.Converter(self.folder, "de", 850)
        self.src = os.path.join(self.folder, "data")
        make_tree(self.src, self.FILES)
        make_tree(self.src, {".v6conv-Ab12Cd": b"leftover"})
        os.symlink(os.path.join(self.src, "sub"), os.path.join(self.src, "link-to-folder"))
        os.symlink(os.path.join(self.src, "a.dat"), os.path.join(self.src, "link-to-file.dat"))
        os.mkfifo(os.path.join(self.src, "fifo"))
        self.expected = {name: self.converter.decode_to_utf8(data) for name, data in self.FILES.items()}
        self.expected["link-to-file.dat"] = self.expected["a.dat"]

    def convert(self, out, **options):
        summary = version6.convert_tree(self.src, os.path.join(self.folder, out), self.converter, **options)
        return summary, read_tree(os.path.join(self.folder, out))

    def check_summary(self, summary):
        self.assertTrue(summary.ok, summary.failed)
        self.assertEqual(summary.converted, len(self.expected))
        self.assertEqual(summary.bytes_read, sum(map(len, self.FILES.values())) + len(SAMPLE))
        self.assertEqual(sorted(os.path.basename(path) for path, _ in summary.skipped),
                         [".v6conv-Ab12Cd", "fifo", "link-to-folder"])

    def test_serial_and_pools_of_every_start_method_give_the_same_files(self):
        ways = [("serial", {"workers": 1})]
        ways += [(method, {"workers": 3, "mp_context": multiprocessing.get_context(method)})
                 for method in multiprocessing.get_all_start_methods()]
        for way, options in ways:
            with self.subTest(way):
                summary, files = self.convert(way, **options)
                self.check_summary(summary)
                self.assertEqual(files, self.expected)

    def test_equals_the_command(self):
        command = v6conv()
        if command is None:
            self.skipTest("V6CONV names no v6conv command (CTest passes the one it built)")
        out = os.path.join(self.folder, "by-command")
        subprocess.run([command, "--v6", self.folder, "--lang", "pairs", "--codepage", "850", "-q", "-r",
                        "--out-dir", out, self.src], check=False, capture_output=True)
        pairs = version6.Converter(self.folder, "pairs", 850)
        summary = version6.convert_tree(self.src, os.path.join(self.folder, "by-package"), pairs, workers=2)
        self.assertEqual(read_tree(os.path.join(self.folder, "by-package")), read_tree(out))
        self.assertEqual(summary.converted, len(self.expected))

    def test_a_failing_file_is_listed_and_the_others_converted(self):
        make_tree(self.src, {"sub/lone.dat": b"x\xc8"})  # a lone surrogate in "pairs", which UTF-8 cannot hold
        pairs = version6.Converter(self.folder, "pairs", 850)
        for workers in (1, 2):
            with self.subTest(workers=workers):
                seen = []
                summary = version6.convert_tree(self.src, os.path.join(self.folder, f"out{workers}"), pairs,
                                                workers=workers, progress=lambda path, outcome: seen.append(path))
                self.assertEqual([path for path, _ in summary.failed], [os.path.join(self.src, "sub", "lone.dat")])
                self.assertIn("lone.dat: byte 1: ", summary.failed[0][1])
                self.assertEqual(summary.converted, len(self.expected))
                self.assertEqual(len(seen), len(self.expected) + 1)
                self.assertNotIn(os.path.join("sub", "lone.dat"), read_tree(os.path.join(self.folder, f"out{workers}")))

    def test_unknown_encoding_or_handler_is_refused_before_any_file(self):
        for options in ({"encoding": "no-such-encoding"}, {"errors": "no-such-handler"}):
            with self.subTest(**options), self.assertRaises(LookupError):
                version6.convert_tree(self.src, os.path.join(self.folder, "out"), self.converter, **options)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "out")))

    def test_output_folder_inside_the_tree_is_not_walked(self):
        out = os.path.join(self.src, "utf8")
        for run in range(2):
            with self.subTest(run=run):
                summary = version6.convert_tree(self.src, out, self.converter, workers=2)
                self.assertEqual(read_tree(out), self.expected)
                self.assertEqual(summary.converted, len(self.expected))
                skipped = {os.path.basename(path): reason for path, reason in summary.skipped}
                self.assertEqual("utf8" in skipped, run == 1)
                if run == 1:
                    self.assertIn(f"the {len(self.expected)} file(s) it held before this run are not converted",
                                  skipped["utf8"])

    def test_spawned_workers_see_the_codecs_registered_here(self):
        self.converter.register("v6-tree-test")
        self.addCleanup(version6.unregister, "v6-tree-test")
        context = multiprocessing.get_context("spawn")
        from concurrent.futures import ProcessPoolExecutor
        with ProcessPoolExecutor(2, mp_context=context, initializer=version6.register_codecs,
                                 initargs=(version6.registered_codecs(),)) as pool:
            self.assertEqual(list(pool.map(_decode_with_codec, ["v6-tree-test"] * 2, [SAMPLE] * 2)),
                             [self.converter.decode(SAMPLE)] * 2)
        with ProcessPoolExecutor(1, mp_context=context) as pool:
            with self.assertRaises(LookupError):
                pool.submit(_decode_with_codec, "v6-tree-test", SAMPLE).result()


# The table of tree cases that the v6conv command is checked against too; it says what its
# columns mean.
TREE_CASES = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "tests", "tree-cases.tsv")


def read_tree_cases():
    """The cases of the table: (name, top, output folder, [(path, kind, outcome), ...])."""
    cases = []
    with open(TREE_CASES, encoding="utf-8") as table:
        for line in table.read().splitlines():
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) == 4 and fields[0] == "case":
                cases.append((fields[1], fields[2], fields[3], []))
            elif len(fields) == 3 and cases:
                cases[-1][3].append(tuple(fields))
            else:
                raise ValueError(f"{TREE_CASES}: a line that is neither a case nor an entry: {line!r}")
    return cases


def _content_of(kind):
    return {"file": SAMPLE, "old": b"old"}.get(kind, b"")


def _make_entry(path, kind):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if kind in ("file", "empty", "old"):
        with open(path, "wb") as out:
            out.write(_content_of(kind))
    elif kind == "folder":
        os.makedirs(path, exist_ok=True)
    elif kind.startswith("link="):
        os.symlink(kind[len("link="):], path)
    elif kind == "fifo":
        os.mkfifo(path)
    elif kind == "socket":
        with socket.socket(socket.AF_UNIX) as listener:
            listener.bind(path)
    else:
        raise ValueError(f"{TREE_CASES}: unknown kind {kind}")


class TreeTableTest(Version6TestCase):
    """Every case of the table, converted as the command converts it."""

    def test_every_case(self):
        converter = version6.Converter(self.folder, "de", 850)
        converted = converter.decode_to_utf8(SAMPLE)
        for number, (name, top, out, entries) in enumerate(read_tree_cases()):
            with self.subTest(name):
                work = os.path.join(self.folder, f"case{number}")
                for path, kind, _ in entries:
                    _make_entry(os.path.join(work, path), kind)
                summary = version6.convert_tree(os.path.join(work, top), os.path.join(work, out), converter, workers=1)
                skipped = [(os.path.relpath(path, work), reason) for path, reason in summary.skipped]
                failed = [os.path.relpath(path, work) for path, _ in summary.failed]
                outputs = set()
                for path, kind, outcome in entries:
                    output = os.path.normpath(os.path.join(out, os.path.relpath(path, top)))
                    if outcome == "converted":
                        self.assertFalse(os.path.islink(os.path.join(work, output)), path)
                        with open(os.path.join(work, output), "rb") as data:
                            self.assertEqual(data.read(), b"" if kind == "empty" else converted, path)
                        outputs.add(output)
                    elif outcome.startswith("skipped="):
                        self.assertTrue(any(p == path and outcome[len("skipped="):] in r for p, r in skipped),
                                        (path, skipped))
                    elif outcome == "failed":
                        self.assertIn(path, failed)
                    elif outcome == "none":
                        self.assertFalse(os.path.lexists(os.path.join(work, output)), path)
                    else:
                        self.assertIn(outcome, ("unchanged", "-"))
                    if outcome in ("failed", "unchanged") or (outcome == "converted" and not kind.startswith("link=")):
                        if kind == "folder":
                            self.assertTrue(os.path.isdir(os.path.join(work, path)), path)
                        elif kind.startswith("link="):
                            self.assertEqual(os.readlink(os.path.join(work, path)), kind[len("link="):])
                        else:
                            with open(os.path.join(work, path), "rb") as data:
                                self.assertEqual(data.read(), _content_of(kind), path)
                self.assertEqual(len(skipped), sum(outcome.startswith("skipped=") for _, _, outcome in entries))
                self.assertEqual(len(failed), sum(outcome == "failed" for _, _, outcome in entries))
                self.assertEqual(summary.ok, not failed)
                # Nothing else in the output folder, where the outputs' temporary files are made too.
                made = {os.path.normpath(path) for path, _, _ in entries}
                present = {os.path.normpath(os.path.join(out, name)) for name in read_tree(os.path.join(work, out))}
                self.assertEqual(present - made, outputs - made)


class SocketTest(Version6TestCase):
    def test_a_socket_is_skipped(self):
        src = os.path.join(self.folder, "tree")
        os.mkdir(src)
        with socket.socket(socket.AF_UNIX) as listener:
            listener.bind(os.path.join(src, "socket"))
            summary = version6.convert_tree(src, os.path.join(self.folder, "out"),
                                            version6.Converter(self.folder, "de", 850), workers=1)
        self.assertEqual([reason.split(",")[0] for _, reason in summary.skipped], ["a socket"])


if __name__ == "__main__":
    unittest.main()
