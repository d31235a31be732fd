"""The package's types as a type checker sees them: the stubs of the extension module against the
module itself, and typical use under mypy --strict (where mypy is installed; Debian: mypy)."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

try:
    import mypy
except ImportError:
    mypy = None

USE = """
    import pathlib
    from typing import Optional

    import version6
    import version6.dask

    converter = version6.Converter(pathlib.Path("/data/V6"), "de", "cp850")
    text: str = converter.decode(b"abc")
    utf8: bytes = converter.decode_to_utf8(bytearray(b"abc"), errors="strict")
    back: bytes = converter.encode(text, "replace")
    skipped: int = converter.skipped_line_count
    summary: version6.TreeSummary = version6.convert_tree("data", "utf8", converter, workers=2)
    failed: list[tuple[str, str]] = summary.failed
    read: int = version6.convert_file(b"in.dat", pathlib.Path("out.txt"), converter, encoding="utf-16")
    names: tuple[str, ...] = version6.codepages()[850]
    found: version6.Detection = version6.detect(b"abc", codepages=[850, "cp1252"], languages=["de"])
    if found.outcome is version6.DetectionOutcome.DETECTED:
        best: version6.DetectedCodePage = found[0]
        page: int = best.codepage
        confidence: float = best.confidence
    try:
        version6.Converter(b"/data/V6", "fr", 850)
    except version6.InitError as error:
        reason: version6.InitErrorReason = error.reason
        mapping_file: Optional[str] = error.path
        line: Optional[int] = error.line
"""

MISUSE = """
    import version6

    converter = version6.Converter("/data/V6", "de", 850)
    number: int = converter.decode(b"abc")
    version6.convert_tree("data", "utf8", converter, workers="8")
    version6.Converter(None, "de", 850)
    version6.convert_file("a", "b", "not a converter")
    version6.convert_tree("data", "utf8", None)
    line: int = version6.InitError("unsupported", 3, None, None).path
    version6.InitError("unsupported", 3, 4, None)
"""


# Dask and pandas are large: their own code is not followed, which keeps a run to seconds.
CONFIG = """
[mypy]
[mypy-distributed.*]
follow_imports = skip
[mypy-dask.*]
follow_imports = skip
[mypy-pandas.*]
follow_imports = skip
"""


@unittest.skipIf(mypy is None, "mypy is not installed (Debian: mypy)")
class TypingTest(unittest.TestCase):
    def test_stubs_match_the_extension_module(self):
        run = subprocess.run([sys.executable, "-m", "mypy.stubtest", "version6._version6"], capture_output=True,
                             text=True)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)

    def test_typical_use_passes_strict_checking_and_misuse_is_found(self):
        with tempfile.TemporaryDirectory() as folder:
            files = {"config.ini": CONFIG, "use.py": textwrap.dedent(USE), "misuse.py": textwrap.dedent(MISUSE)}
            for name, content in files.items():
                with open(os.path.join(folder, name), "w") as out:
                    out.write(content)
            run = subprocess.run([sys.executable, "-m", "mypy", "--config-file", "config.ini", "--cache-dir", "cache",
                                  "--strict", "use.py", "misuse.py"], capture_output=True, text=True, cwd=folder)
        self.assertNotIn("use.py:", run.stdout.replace("misuse.py:", ""))
        self.assertIn('misuse.py:5: error: Incompatible types in assignment (expression has type "str", variable has '
                      'type "int")', run.stdout)
        self.assertIn('misuse.py:6: error: Argument "workers" to "convert_tree" has incompatible type "str"',
                      run.stdout)
        for line, error in ((7, 'Argument 1 to "Converter" has incompatible type "None"'),
                            (8, 'Argument 3 to "convert_file" has incompatible type "str"; expected "Converter"'),
                            (9, 'Argument 3 to "convert_tree" has incompatible type "None"; expected "Converter"'),
                            (10, 'Incompatible types in assignment (expression has type "Optional[str]", variable has '
                                 'type "int")'),
                            (11, 'Argument 3 to "InitError" has incompatible type "int"; expected "Optional[str]"')):
            self.assertIn(f"misuse.py:{line}: error: {error}", run.stdout)


if __name__ == "__main__":
    unittest.main()
