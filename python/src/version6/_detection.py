"""Which code page some bytes are written in, through the library's detection."""
import enum
from typing import TYPE_CHECKING, Iterable, List, NamedTuple, Optional, Tuple, Union

from version6 import _codepages
from version6._version6 import _detect, _detection_languages

if TYPE_CHECKING:
    from _typeshed import ReadableBuffer


class DetectionOutcome(enum.Enum):
    """What detection could tell."""

    DETECTED = 0  # candidates are listed, best first
    NO_EVIDENCE = 1  # empty, or only bytes below 0x80, which every ASCII-based page reads alike
    NOT_TEXT = 2  # even the page that fits best reads more than 2 % of the bytes as control characters


class DetectedCodePage(NamedTuple):
    """A candidate: the code page, how likely reading the bytes with it gives the text's own
    characters (pages that read the bytes alike share it), and the most likely language (ISO
    639-1, e.g. "de")."""

    codepage: int
    confidence: float
    language: str


class Detection(List[DetectedCodePage]):
    """The candidates, best first; empty unless `outcome` is DetectionOutcome.DETECTED."""

    outcome: DetectionOutcome

    def __init__(self, outcome: DetectionOutcome, candidates: Iterable[DetectedCodePage] = ()) -> None:
        super().__init__(candidates)
        self.outcome = outcome

    def __repr__(self) -> str:
        return f"Detection({self.outcome}, {list.__repr__(self)})"


def detection_languages() -> Tuple[str, ...]:
    """The languages detection knows, as ISO 639-1 codes."""
    return tuple(_detection_languages().split(","))


def _code_pages(codepages: Optional[Iterable[Union[int, str]]]) -> Tuple[int, ...]:
    if codepages is None:
        return ()
    if isinstance(codepages, (str, bytes)):
        raise TypeError("codepages: give a list of code pages, e.g. [850, 'cp1252'], or None for all")
    numbers = tuple(_codepages.codepage_number(page) for page in codepages)
    if not numbers:
        raise ValueError("codepages: the list is empty, which leaves nothing to choose from (None: all pages)")
    for number in numbers:
        if number not in _codepages.NAMES:
            raise ValueError(f"codepages: code page {number} is not supported (version6.codepages lists them)")
    return numbers


def _languages(languages: Optional[Iterable[str]]) -> Optional[str]:
    if languages is None:
        return None
    if isinstance(languages, (str, bytes)):
        raise TypeError("languages: give a list of ISO 639-1 codes, e.g. ['de'], or None for all")
    codes = list(languages)
    if not codes:
        raise ValueError("languages: the list is empty, which leaves nothing to expect (None: all languages)")
    known = detection_languages()
    for code in codes:
        if not isinstance(code, str):
            raise TypeError(f"languages: a language is an ISO 639-1 code, not {type(code).__name__}")
        if code not in known:
            raise ValueError(f"languages: unknown language {code!r} (version6.detection_languages lists them)")
    return ",".join(codes)


def detect(data: "ReadableBuffer", *, codepages: Optional[Iterable[Union[int, str]]] = None,
           languages: Optional[Iterable[str]] = None) -> Detection:
    """The code pages `data` (bytes or any buffer) is most likely written in, best first, as a
    list of DetectedCodePage(codepage, confidence, language) whose `outcome` says why it is
    empty: DetectionOutcome.NO_EVIDENCE for empty or pure ASCII input, NOT_TEXT for binary data.
    `codepages` (numbers or names) limits the pages to choose from, `languages` (ISO 639-1 codes,
    see detection_languages()) the languages to expect; None for all. Large inputs release the GIL."""
    outcome, candidates = _detect(data, _code_pages(codepages), _languages(languages))
    return Detection(DetectionOutcome(outcome), (DetectedCodePage(*candidate) for candidate in candidates))
