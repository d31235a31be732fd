"""Loads the version6 shared library with ctypes and converts through its C interface, as a
foreign caller would. Usage: ctypes_test.py <path to the shared library>"""
import ctypes
import os
import sys
import tempfile

FAILED = ctypes.c_size_t(-1).value


class ReverseStats(ctypes.Structure):
    _fields_ = [("unrepresentable", ctypes.c_size_t), ("first_unrepresentable", ctypes.c_size_t)]


def load(library_path):
    lib = ctypes.CDLL(library_path)
    lib.v6_converter_new.restype = ctypes.c_void_p
    lib.v6_converter_new.argtypes = []
    lib.v6_converter_free.restype = None
    lib.v6_converter_free.argtypes = [ctypes.c_void_p]
    lib.v6_converter_init.restype = ctypes.c_int
    lib.v6_converter_init.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int32]
    lib.v6_converter_error.restype = ctypes.c_char_p
    lib.v6_converter_error.argtypes = [ctypes.c_void_p]
    for name, unit in (("v6_converter_convert_utf16", ctypes.c_uint16), ("v6_converter_convert_utf8", ctypes.c_char)):
        function = getattr(lib, name)
        function.restype = ctypes.c_size_t
        function.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(unit), ctypes.c_size_t]
    lib.v6_converter_convert_to_version6.restype = ctypes.c_size_t
    lib.v6_converter_convert_to_version6.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint16), ctypes.c_size_t,
                                                     ctypes.POINTER(ctypes.c_uint8), ctypes.c_size_t,
                                                     ctypes.POINTER(ReverseStats)]
    return lib


def convert_back(lib, converter, text):
    units = text.encode("utf-16-le")
    source = (ctypes.c_uint16 * (len(units) // 2)).from_buffer_copy(units)
    needed = lib.v6_converter_convert_to_version6(converter, source, len(source), None, 0, None)
    out = (ctypes.c_uint8 * max(needed, 1))()
    stats = ReverseStats()
    if lib.v6_converter_convert_to_version6(converter, source, len(source), out, needed, ctypes.byref(stats)) != needed:
        raise AssertionError("v6_converter_convert_to_version6: second call returned a different size")
    return bytes(out[:needed]), stats.unrepresentable


def convert(lib, converter, data, name, unit):
    function = getattr(lib, name)
    needed = function(converter, data, len(data), None, 0)
    if needed == FAILED:
        return None
    buffer = (unit * max(needed, 1))()
    if function(converter, data, len(data), buffer, needed) != needed:
        raise AssertionError(f"{name}: second call returned a different size")
    return buffer[:needed]


def main():
    lib = load(sys.argv[1])
    failures = []

    def check(condition, what):
        if not condition:
            failures.append(what)

    with tempfile.TemporaryDirectory() as folder:
        os.mkdir(os.path.join(folder, "FONTS"))
        with open(os.path.join(folder, "FONTS", "V6DataToWideChar_de.ASC"), "wb") as mapping:
            mapping.write(b"21\t167\r\n213\t8364\r\n200\t55296\r\n")

        converter = lib.v6_converter_new()
        check(converter, "v6_converter_new returned null")
        try:
            check(lib.v6_converter_init(converter, folder.encode(), b"fr", 850) == 0, "init without a mapping file")
            check(b"V6DataToWideChar_fr.ASC" in lib.v6_converter_error(converter), "error names the file")
            check(lib.v6_converter_error(converter).endswith(b"it holds the languages de"),
                  "error names the languages there are")
            check(lib.v6_converter_init(converter, folder.encode(), b"de", 850) == 1, "init")
            check(lib.v6_converter_error(converter) == b"", "no error after init")

            text = b"Gr\x81\xe1e \x15 \xd5"  # code page 850: u-umlaut, sharp s; mapped: section, euro
            units = convert(lib, converter, text, "v6_converter_convert_utf16", ctypes.c_uint16)
            check(units == [ord(ch) for ch in "Grüße § €"], f"UTF-16 result {units}")
            utf8 = convert(lib, converter, text, "v6_converter_convert_utf8", ctypes.c_char)
            check(utf8 == "Grüße § €".encode(), f"UTF-8 result {utf8!r}")
            check(convert(lib, converter, b"\xc8", "v6_converter_convert_utf8", ctypes.c_char) is None,
                  "a lone surrogate has no UTF-8 form")
            back = convert_back(lib, converter, "Grüße § € \u4e00")
            check(back == (b"Gr\x81\xe1e \x15 \xd5 ?", 1), f"back to Version 6: {back!r}")
        finally:
            lib.v6_converter_free(converter)

    for failure in failures:
        print("failed:", failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
