import pathlib
import random
import unittest

import version6
from version6 import DetectionOutcome

from tests.support import Version6TestCase

# Text in one code page per family and language, shared with the .NET tests.
CASES = pathlib.Path(__file__).resolve().parents[2] / "tests" / "detection" / "cases.tsv"


def read_cases():
    """(family, code page, language, text) of each line of the shared table."""
    cases = []
    for line in CASES.read_text(encoding="utf-8").splitlines():
        if line and not line.startswith("#"):
            family, page, language, text = line.split("\t")
            cases.append((family, int(page), language, text))
    return cases


class DetectionTest(Version6TestCase):
    def page(self, number):
        """A converter that reads code page `number` as it is (a mapping file without lines)."""
        return version6.Converter(self.folder, "plain", number)

    def test_each_family_and_language_is_read_back(self):
        for family, page, language, text in read_cases():
            with self.subTest(family=family, page=page, language=language):
                data = self.page(page).encode(text)
                found = version6.detect(data)
                self.assertEqual(found.outcome, DetectionOutcome.DETECTED)
                best = found[0]
                self.assertEqual(self.page(best.codepage).decode(data), text)
                self.assertEqual(best.language, language)
                # Every page that reads the text right reads it alike, and shares the best's confidence.
                self.assertIn(version6.DetectedCodePage(page, best.confidence, language), found)
                confidences = [candidate.confidence for candidate in found]
                self.assertEqual(confidences, sorted(confidences, reverse=True))
                self.assertTrue(all(0.0 <= confidence <= 1.0 for confidence in confidences))

    def test_no_guess_without_evidence_or_for_data_that_is_not_text(self):
        german = "Die Größe der Übersetzung hängt davon ab, wie viele Wörter übrig bleiben."
        noise = random.Random(7).randbytes(4096)
        for name, data, outcome in (("empty", b"", DetectionOutcome.NO_EVIDENCE),
                                    ("ASCII", b"Plain ASCII text, line after line.\r\n" * 20,
                                     DetectionOutcome.NO_EVIDENCE),
                                    ("random bytes", noise, DetectionOutcome.NOT_TEXT),
                                    ("every byte", bytes(range(256)) * 4, DetectionOutcome.NOT_TEXT),
                                    ("UTF-16", german.encode("utf-16-le"), DetectionOutcome.NOT_TEXT)):
            with self.subTest(name):
                found = version6.detect(data)
                self.assertEqual(found.outcome, outcome)
                self.assertEqual(found, [])

    def test_candidates_and_languages_limit_the_answer(self):
        family, page, language, text = next(case for case in read_cases() if case[1] == 1251)
        data = self.page(page).encode(text)
        found = version6.detect(data, codepages=[866, "koi8-r", "windows-1251"])
        self.assertEqual({candidate.codepage for candidate in found}, {866, 20866, 1251})
        self.assertEqual(found[0].codepage, 1251)
        found = version6.detect(data, languages=["uk", "bg"])
        self.assertTrue(found)
        self.assertTrue({candidate.language for candidate in found} <= {"uk", "bg"})
        self.assertIn(language, version6.detection_languages())

    def test_any_buffer_and_large_inputs(self):
        family, page, language, text = read_cases()[0]
        data = self.page(page).encode(text)
        expected = version6.detect(data)
        for name, buffer in (("bytearray", bytearray(data)), ("memoryview", memoryview(data)),
                             ("large, without the GIL", data * 400)):
            with self.subTest(name):
                self.assertEqual(version6.detect(buffer)[0][:1], expected[0][:1])

    def test_bad_arguments(self):
        for arguments, error in (({"codepages": [932]}, ValueError), ({"codepages": []}, ValueError),
                                 ({"codepages": ["no such page"]}, ValueError), ({"codepages": "850"}, TypeError),
                                 ({"languages": ["xx"]}, ValueError), ({"languages": ["de,fr"]}, ValueError),
                                 ({"languages": []}, ValueError), ({"languages": "de"}, TypeError),
                                 ({"languages": [7]}, TypeError)):
            with self.subTest(arguments):
                with self.assertRaises(error):
                    version6.detect(b"\xe4", **arguments)
        with self.assertRaises(TypeError):
            version6.detect("text is no bytes")


if __name__ == "__main__":
    unittest.main()
