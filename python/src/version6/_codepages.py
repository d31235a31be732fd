"""Code pages by name, as the v6conv command accepts them (`--codepage cp850`, `ibm850`,
`windows-1252`, `koi8-r`, ...): the library lists the names and reads them (v6_code_page_at and
v6_code_page_from_name of its C interface), and judges the numbers."""
import operator
from typing import Dict, Tuple, Union

from version6 import _version6

# The names of each supported code page, by number, the usual name first.
NAMES: Dict[int, Tuple[str, ...]] = {number: tuple(names.split(",")) for number, names in _version6._code_pages()}


def codepage_number(codepage: Union[int, str]) -> int:
    """The number of a code page given as a number or a name. A number, "850" and "cp" with any
    number pass as they are, for the library to accept or refuse; bool is refused, as is a name
    that no code page has."""
    if isinstance(codepage, bool):
        raise TypeError("a code page is a number or a name, not a bool")
    if isinstance(codepage, str):
        number = _version6._code_page_from_name(codepage)
        if number is None:
            raise ValueError(f"unknown code page name {codepage!r} (version6.codepages lists them)")
        return number
    try:
        return operator.index(codepage)
    except TypeError:
        raise TypeError(f"a code page is a number or a name, not {type(codepage).__name__}") from None
