"""The package's errors and warnings: why a converter could not be initialised, why a file could
not be converted, and what init skipped in a mapping file."""
import enum
import os
from typing import Optional, Union

from version6._types import FilePath


class InitErrorReason(enum.IntEnum):
    """The library's reasons for a failed init: the codes of enum v6_init_error in its C interface
    (version6.h), by the same names. A code this package does not know, from a newer library,
    reads as UNEXPECTED_FAILURE."""

    ALREADY_INITIALIZED = 1
    INVALID_ARGUMENT = 2
    UNSUPPORTED_CODE_PAGE = 3
    UNSAFE_LANGUAGE_CODE = 4
    FILE_NOT_FOUND = 5
    AMBIGUOUS_FILE_NAME = 6
    NOT_A_REGULAR_FILE = 7
    CANNOT_OPEN = 8
    READ_FAILED = 9
    VALUE_OUT_OF_RANGE = 10
    UNEXPECTED_FAILURE = 11

    @classmethod
    def _missing_(cls, value: object) -> "InitErrorReason":
        return cls.UNEXPECTED_FAILURE


class InitError(ValueError):
    """A converter could not be initialised. The message is the library's, naming the file and
    line; `reason` is an InitErrorReason, `path` the mapping file it tried (None when it did not
    get that far) and `line` the line it failed on (None when no line is to blame)."""

    reason: InitErrorReason
    path: Optional[str]
    line: Optional[int]

    def __init__(self, message: str, reason: int, path: Optional[str], line: Optional[int]) -> None:
        super().__init__(message)
        self.reason = InitErrorReason(reason)
        self.path = path
        self.line = line

    def __reduce__(self):
        return type(self), (str(self), int(self.reason), self.path, self.line)


class MappingFileWarning(UserWarning):
    """The mapping file had lines with text but no complete pair of numbers, which init skipped,
    as it does every line of a file saved in another encoding (UTF-16, say). `path` is the
    Version 6 folder, `language` the mapping file's language, `skipped_line_count` and
    `first_skipped_line` what the converter reports."""

    path: Union[str, bytes]
    language: str
    skipped_line_count: int
    first_skipped_line: Optional[int]

    def __init__(self, path: Union[str, bytes], language: str, skipped_line_count: int,
                 first_skipped_line: Optional[int]) -> None:
        mapping_file = os.path.join(os.fsdecode(path), "FONTS", f"V6DataToWideChar_{language}.ASC")
        super().__init__(f"{mapping_file}: {skipped_line_count} line(s) skipped, the first at line "
                         f"{first_skipped_line} (a file saved as UTF-16 or another encoding has every "
                         "line skipped; `v6conv --check` lists them)")
        self.path = path
        self.language = language
        self.skipped_line_count = skipped_line_count
        self.first_skipped_line = first_skipped_line


class ConversionError(ValueError):
    """A file could not be converted into the encoding asked for: `path` is the input, `offset`
    the byte of it whose character the encoding cannot hold; the encoder's UnicodeEncodeError is
    the cause."""

    path: FilePath
    offset: int

    def __init__(self, path: FilePath, offset: int, reason: str) -> None:
        super().__init__(f"{os.fsdecode(path)}: byte {offset}: {reason}")
        self.path = path
        self.offset = offset

    def __reduce__(self):
        return _conversion_error, (self.path, self.offset, str(self))


def _conversion_error(path, offset, message):
    error = ConversionError.__new__(ConversionError)
    ValueError.__init__(error, message)
    error.path = path
    error.offset = offset
    return error
