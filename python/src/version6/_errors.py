"""Why a converter could not be initialised."""
import enum


class InitErrorReason(enum.IntEnum):
    """The library's reasons for a failed init (enum v6_init_error of its C interface)."""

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


class InitError(ValueError):
    """A converter could not be initialised. The message is the library's, naming the file and
    line; `reason` is an InitErrorReason, `path` the mapping file it tried (None when it did not
    get that far) and `line` the line it failed on (None when no line is to blame)."""

    def __init__(self, message, reason, path, line):
        super().__init__(message)
        self.reason = InitErrorReason(reason)
        self.path = path
        self.line = line

    def __reduce__(self):
        return type(self), (str(self), int(self.reason), self.path, self.line)
