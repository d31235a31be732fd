"""A Version 6 installation in a temporary folder for the tests."""
import os
import tempfile
import unittest

# Code page 850 with byte 21 -> U+00A7 (section sign) and 213 -> U+20AC (euro sign); in "pairs",
# bytes 200 / 201 also give the high / low surrogate of U+1F600.
MAPPINGS = {
    "de": b"21\t167\r\n213\t8364\r\n",
    "pairs": b"21\t167\r\n213\t8364\r\n200\t55357\r\n201\t56832\r\n",
    "bad": b"21\t167\r\n300\t65\r\n",
}


class Version6TestCase(unittest.TestCase):
    """Each test gets a fresh installation folder holding the mapping files above."""

    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name
        os.mkdir(os.path.join(self.folder, "FONTS"))
        for language, content in MAPPINGS.items():
            with open(os.path.join(self.folder, "FONTS", f"V6DataToWideChar_{language}.ASC"), "wb") as mapping:
                mapping.write(content)
