"""Types that the package's signatures share."""
import os
from typing import Union

# A file as open() takes it.
FilePath = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
# A folder of a tree: str or os.PathLike[str], as the summary lists its paths as str.
FolderPath = Union[str, os.PathLike[str]]
