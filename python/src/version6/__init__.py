"""Converts text of the Version 6 system to Unicode and back.

    converter = version6.Converter("/data/V6", "de", "cp850")
    text = converter.decode(data)
    converter.register("v6-de-850")   # then data.decode("v6-de-850"), open(..., encoding=...)
    version6.convert_tree("data", "utf8", converter, workers=8)
    version6.detect(data)[0].codepage   # 850: the code page data is most likely written in
"""
import warnings
from typing import Dict, Mapping, Optional, Tuple, Union

from version6 import _codec, _codepages
from version6._detection import DetectedCodePage, Detection, DetectionOutcome, detect, detection_languages
from version6._errors import ConversionError, InitError, InitErrorReason, MappingFileWarning
from version6._files import TreeSummary, convert_file, convert_tree
from version6._types import FilePath
from version6._version6 import Converter as _Converter

__all__ = [
    "Converter", "ConversionError", "InitError", "InitErrorReason", "MappingFileWarning", "TreeSummary",
    "codepages", "convert_file", "convert_tree", "register", "register_codecs", "registered_codecs", "unregister",
    "DetectedCodePage", "Detection", "DetectionOutcome", "detect", "detection_languages",
]


class Converter(_Converter):
    """Converter(path, language, codepage): reads <path>/FONTS/V6DataToWideChar_<language>.ASC
    over the tables of `codepage`, a number or a name as the v6conv command takes it ("cp850",
    "ibm850", "windows-1252"; see codepages()); raises InitError when it cannot, and warns with
    MappingFileWarning when the mapping file had lines it skipped. `path` is a str, bytes or
    os.PathLike. Any number of threads may convert on one converter; large conversions release
    the GIL. A converter pickles as its arguments and is initialised again where it is unpickled
    (without repeating the warning)."""

    __slots__ = ()

    def __init__(self, path: FilePath, language: str, codepage: Union[int, str]) -> None:
        self._init(path, language, codepage)
        if self.skipped_line_count:
            warnings.warn(MappingFileWarning(self.path, self.language, self.skipped_line_count,
                                             self.first_skipped_line), stacklevel=2)

    def _init(self, path, language, codepage):
        super().__init__(path, language, _codepages.codepage_number(codepage))

    def register(self, name: str) -> "Converter":
        """Makes this converter the codec `name`; returns self."""
        register(name, self)
        return self

    def __reduce__(self):
        if self.codepage is None:
            raise TypeError("cannot pickle an uninitialised version6.Converter: only a converter that "
                            "init made ready pickles (as its path, language and code page)")
        return _restore, (self.path, self.language, self.codepage)

    def __repr__(self):
        return f"version6.Converter({self.path!r}, {self.language!r}, {self.codepage!r})"


def _restore(path, language, codepage):
    """A converter unpickled: made again from its arguments, without warning a second time
    about the mapping file's skipped lines."""
    converter = Converter.__new__(Converter)
    converter._init(path, language, codepage)
    return converter


def codepages() -> Dict[int, Tuple[str, ...]]:
    """The supported code pages: number -> the names Converter (like the v6conv command) takes."""
    return dict(_codepages.NAMES)


def register(name: str, converter: Converter) -> None:
    """Makes `converter` the codec `name`: data.decode(name), text.encode(name),
    open(file, encoding=name), io.TextIOWrapper and pandas.read_csv(encoding=name) then use it.
    Registering a name again replaces its converter; a name of another codec is refused."""
    _codec.register(name, converter, Converter)


def unregister(name: str) -> None:
    """Forgets the codec `name`."""
    _codec.unregister(name)


def registered_codecs() -> Dict[str, Converter]:
    """The codecs registered in this process, name -> converter: what register_codecs needs to
    register them again in a worker process."""
    return _codec.registered()


def register_codecs(codecs: Optional[Mapping[str, Converter]] = None) -> None:
    """Registers each name -> converter of `codecs`. Made for a process pool's initializer: a
    worker started by "spawn" or "forkserver" does not inherit the names registered in the
    parent, so give it `initializer=version6.register_codecs,
    initargs=(version6.registered_codecs(),)`. Each converter is initialised once per worker."""
    for name, converter in (codecs or {}).items():
        register(name, converter)
