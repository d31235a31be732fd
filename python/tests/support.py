"""A Version 6 installation in a temporary folder for the tests."""
import os
import tempfile
import unittest

# Code page 850 with byte 21 -> U+00A7 (section sign) and 213 -> U+20AC (euro sign); in "pairs",
# bytes 200 / 201 also give the high / low surrogate of U+1F600; "plain" leaves the code page as
# it is.
MAPPINGS = {
    "plain": b"",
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


# Version 6 bytes of every kind the converters meet: mapped bytes, code page letters, and in
# "pairs" a surrogate pair (bytes 200, 201).
SAMPLE = b"Kunde;Betrag\r\nM\x81ller;17 \xd5\r\n\xc8\xc9 Stra\xe1e \x15\r\n"


def make_tree(top, files):
    """Writes `files` (relative path -> bytes) under `top`, making folders as needed."""
    for relative, content in files.items():
        path = os.path.join(top, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(content)


def read_tree(top):
    """Every file under `top` (links not followed): relative path -> bytes."""
    found = {}
    for folder, _, names in os.walk(top):
        for name in names:
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as data:
                    found[os.path.relpath(path, top)] = data.read()
    return found


def v6conv():
    """The v6conv command that the build made (CTest passes it as V6CONV), or None."""
    command = os.environ.get("V6CONV")
    return command if command and os.access(command, os.X_OK) else None
