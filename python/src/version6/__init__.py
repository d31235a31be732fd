"""Converts text of the Version 6 system to Unicode and back.

    converter = version6.Converter("/data/V6", "de", 850)
    text = converter.decode(data)
    converter.register("v6-de-850")   # then data.decode("v6-de-850"), open(..., encoding=...)
"""
from version6 import _codec
from version6._errors import InitError, InitErrorReason
from version6._version6 import Converter as _Converter

__all__ = ["Converter", "InitError", "InitErrorReason", "register", "unregister"]


class Converter(_Converter):
    """Converter(path, language, codepage): reads <path>/FONTS/V6DataToWideChar_<language>.ASC
    over the tables of `codepage`; raises InitError when it cannot. `path` is a str, bytes or
    os.PathLike. Any number of threads may convert on one converter; large conversions release
    the GIL. A converter pickles as its arguments and is initialised again where it is
    unpickled."""

    __slots__ = ()

    def encode(self, text, errors="strict"):
        """str to Version 6 bytes, one per UTF-16 code unit. "strict" raises UnicodeEncodeError
        at the first character without a byte; "replace" writes the code page's default
        character; any other error handler of the codecs machinery works as usual."""
        return _codec.encode(self, text, errors, "version6")

    def register(self, name):
        """Makes this converter the codec `name`; returns self."""
        register(name, self)
        return self

    def __reduce__(self):
        return type(self), (self.path, self.language, self.codepage)

    def __repr__(self):
        return f"version6.Converter({self.path!r}, {self.language!r}, {self.codepage!r})"


def register(name, converter):
    """Makes `converter` the codec `name`: data.decode(name), text.encode(name),
    open(file, encoding=name), io.TextIOWrapper and pandas.read_csv(encoding=name) then use it.
    Registering a name again replaces its converter; a name of another codec is refused."""
    _codec.register(name, converter)


def unregister(name):
    """Forgets the codec `name`."""
    _codec.unregister(name)
