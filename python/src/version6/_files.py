"""Files and trees of files: Version 6 bytes in, encoded text out, as the v6conv command writes
them (the same bytes, the same temporary name and rename), on one core or a pool of processes."""
import codecs
import concurrent.futures
import dataclasses
import functools
import os
import random
import stat
import string
import threading
from typing import Callable, List, Optional, Tuple

from version6._errors import ConversionError
from version6._types import FilePath, FolderPath
from version6._version6 import Converter

# Bounded memory: the input is read in pieces of this size, each converted and written at once.
CHUNK_SIZE = 1 << 20

# The v6conv command's temporary names: ".v6conv-" and six letters or digits. A tree walk skips
# them, as leftovers of a run that was killed.
_TEMPORARY_PREFIX = ".v6conv-"
_TEMPORARY_LETTERS = string.ascii_letters + string.digits


def _is_temporary_name(name):
    suffix = name[len(_TEMPORARY_PREFIX):]
    return name.startswith(_TEMPORARY_PREFIX) and len(suffix) == 6 and all(c in _TEMPORARY_LETTERS for c in suffix)


# The encodings the library writes straight from the bytes: the form _encode_piece_into takes, and the
# byte order mark that goes first. "utf-16" is little-endian with a mark, as the command's.
_FORMS = {"utf-8": 0, "utf-8-sig": 0, "utf-16": 1, "utf-16-le": 1, "utf-16-be": 2}
_BYTE_ORDER_MARKS = {"utf-8-sig": codecs.BOM_UTF8, "utf-16": codecs.BOM_UTF16_LE}

_scratch = threading.local()


def _buffers():
    """This thread's input and output buffers, kept from piece to piece and file to file: fresh
    memory for every piece would cost a page fault for every 4 KiB written."""
    if len(getattr(_scratch, "input", b"")) != CHUNK_SIZE:
        _scratch.input = bytearray(CHUNK_SIZE)
        _scratch.output = bytearray(3 * (CHUNK_SIZE + 1))  # a byte held from the piece before, too
    return _scratch.input, _scratch.output


def _piece_encoder(converter, encoding, errors, output):
    """How one piece of input becomes output bytes, as the next piece of the library's stream:
    encode(held, piece, final) gives (bytes, the byte the stream holds now), `held` being the one
    it held before (b"" or one byte). UTF-8 and UTF-16 come straight from the bytes by the
    library, into `output`, with no str in between (UTF-16 holds every code unit, a lone
    surrogate too, as the command writes them; UTF-8 hands a lone surrogate to Python's encoder
    with `errors`); any other encoding goes through a str and Python's incremental encoder.
    Returns (byte order mark, encode)."""
    name = codecs.lookup(encoding).name
    if name in _FORMS:
        form, view = _FORMS[name], memoryview(output)

        def encode(held, piece, final):
            size, now_held = converter._encode_piece_into(held, piece, output, form, final)
            if size is not None:
                return view[:size], now_held
            # None: a lone surrogate, which Python's encoder handles with `errors`.
            text, now_held = converter._decode_piece(held, piece, final)
            return text.encode("utf-8", errors), now_held

        return _BYTE_ORDER_MARKS.get(name, b""), encode
    encoder = codecs.getincrementalencoder(encoding)(errors)

    def encode_text(held, piece, final):
        text, now_held = converter._decode_piece(held, piece, final)
        return encoder.encode(text, final), now_held

    return b"", encode_text


def _byte_offset(text, index):
    """The input byte of character `index` of a decoded piece: a character beyond U+FFFF came
    from two bytes (a surrogate pair), every other from one."""
    return index + sum(1 for c in text[:index] if ord(c) > 0xFFFF)


def _new_temporary(dst, folder, mode):
    """A new file in `folder` named as the command names its temporary files, created with `mode`
    (less the umask); its descriptor and path. A failure is reported for `dst`, the file the
    caller asked for."""
    while True:
        path = os.path.join(folder, _TEMPORARY_PREFIX + "".join(random.choices(_TEMPORARY_LETTERS, k=6)))
        try:
            return os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, mode), path
        except FileExistsError:
            continue
        except OSError as error:
            raise OSError(error.errno, f"cannot create the output file: {error.strerror}", os.fsdecode(dst)) from error


def _take_over_file_attributes(descriptor, replaced):
    """Gives the new file the mode of the file it replaces (never setuid, setgid or sticky) and its
    owner and group where the process may; where the group cannot be kept, the new group gets no
    more than others had. A new file keeps the mode it was created with."""
    if replaced is None:
        return
    mode = replaced.st_mode & 0o777
    try:
        os.fchown(descriptor, replaced.st_uid, replaced.st_gid)
    except OSError:
        try:
            os.fchown(descriptor, -1, replaced.st_gid)
        except OSError:
            mode = (mode & ~0o070) | (mode & 0o070 & ((mode & 0o007) << 3))
    os.fchmod(descriptor, mode)


def _output_target(src_status, dst):
    """The file that writing `dst` replaces (links followed, as open() follows them) and its status,
    None for a new file; refuses a folder, the input itself and another user's file that this one
    may not write."""
    target = os.path.realpath(dst)
    try:
        existing = os.stat(target)
    except FileNotFoundError:
        return target, None
    if stat.S_ISDIR(existing.st_mode):
        raise IsADirectoryError(f"{os.fsdecode(dst)}: is a folder")
    if (existing.st_dev, existing.st_ino) == (src_status.st_dev, src_status.st_ino):
        raise ValueError(f"{os.fsdecode(dst)}: the output would overwrite the input")
    effective = os.access in os.supports_effective_ids
    if existing.st_uid != os.geteuid() and not os.access(target, os.W_OK, effective_ids=effective):
        raise PermissionError(f"{os.fsdecode(dst)}: not replaced: the file belongs to another user and is not "
                              "writable for this one")
    return target, existing


def convert_file(src: FilePath, dst: FilePath, converter: Converter, encoding: str = "utf-8",
                 errors: str = "strict") -> int:
    """Converts the Version 6 file `src` into the text file `dst` in `encoding`, a piece at a
    time (bounded memory). UTF-8 and UTF-16 are encoded by the library straight from the bytes,
    with no str in between; other encodings go through Python's codec with `errors`. The output
    is written under a temporary name beside `dst` (".v6conv-" and six letters, as the v6conv
    command names it), flushed to disk and renamed over `dst` when complete: on any failure
    `dst` is left as it was and the temporary file removed. A replaced file keeps its mode.
    Returns the number of bytes read. Raises OSError for files that cannot be read or written,
    and ConversionError (naming the byte) for a character the encoding cannot hold, such as a
    lone surrogate from the mapping file in UTF-8 under "strict"."""
    with open(src, "rb") as source:
        target, replaced = _output_target(os.fstat(source.fileno()), dst)
        input_buffer, output_buffer = _buffers()
        byte_order_mark, encode = _piece_encoder(converter, encoding, errors, output_buffer)
        # A new file gets the mode the umask gives, as the shell's '>' would; one that replaces
        # another starts private and takes over that file's mode.
        mode = 0o666 if replaced is None else 0o600
        descriptor, temporary = _new_temporary(dst, os.path.dirname(target) or ".", mode)
        try:
            _take_over_file_attributes(descriptor, replaced)
            with open(descriptor, "wb", closefd=True) as output:
                output.write(byte_order_mark)
                total = _convert_pieces(source, input_buffer, output, encode, src)
                output.flush()
                os.fsync(output.fileno())
            os.rename(temporary, target)
        except BaseException:
            try:
                os.unlink(temporary)
            except FileNotFoundError:
                pass
            raise
    return total


def _convert_pieces(source, buffer, output, encode, src):
    """Reads `source` a piece at a time into `buffer` and writes each piece's result, the last
    with the end of the text. Returns the number of bytes read."""
    view = memoryview(buffer)
    held = b""  # the byte the stream holds back from the piece before
    offset = 0  # of the piece in the input
    while True:
        count = source.readinto(view)
        at_end = count == 0
        try:
            result, now_held = encode(held, view[:count], at_end)
        except UnicodeEncodeError as error:
            # The text starts with the held byte's character, one byte before the piece.
            character = f"U+{ord(error.object[error.start]):04X}"
            raise ConversionError(src, offset - len(held) + _byte_offset(error.object, error.start),
                                  f"{error.reason} ({character}) in {error.encoding}") from error
        output.write(result)
        offset += count
        held = now_held
        if at_end:
            return offset


@dataclasses.dataclass
class TreeSummary:
    """What convert_tree did: how many files it converted and how many bytes they held, the files
    that failed and the entries it skipped, each with the reason."""

    converted: int = 0
    bytes_read: int = 0
    failed: List[Tuple[str, str]] = dataclasses.field(default_factory=list)
    skipped: List[Tuple[str, str]] = dataclasses.field(default_factory=list)

    @property
    def ok(self) -> bool:
        """True when no file failed."""
        return not self.failed

    def add(self, path, outcome):
        """Counts one file's outcome: its byte count, or the reason it failed."""
        if isinstance(outcome, str):
            self.failed.append((path, outcome))
        else:
            self.converted += 1
            self.bytes_read += outcome


def _reason_to_skip(entry):
    """Why a tree entry is not converted, as the command says it; None for a file to convert (a
    regular file, a link to one, or a dangling link, which opening reports)."""
    if _is_temporary_name(entry.name):
        return "a temporary file that an interrupted run of v6conv left (it may be removed)"
    if entry.is_file(follow_symlinks=False):  # a regular file, known from the folder listing
        return None
    try:
        mode = os.stat(entry.path).st_mode
    except OSError:
        return None
    if entry.is_symlink() and stat.S_ISDIR(mode):
        return "a symbolic link to a folder (a tree walk does not follow them; give the folder itself to convert it)"
    for test, kind in ((stat.S_ISFIFO, "a FIFO"), (stat.S_ISSOCK, "a socket"), (stat.S_ISCHR, "a character device"),
                       (stat.S_ISBLK, "a block device")):
        if test(mode):
            return f"{kind}, not a regular file (convert it with convert_file)"
    return None


def _folder_in_tree(folder, tree, output_folder):
    """Whether the folder `folder` lies in the tree whose top has the identity `tree` (device,
    inode): the first of the tree's top and the output folder (which is not walked) among it and
    the folders that hold it, as the file system links them, is the tree's top."""
    folder = os.path.realpath(folder)
    while True:
        try:
            status = os.stat(folder)
        except OSError:
            return False
        if (status.st_dev, status.st_ino) in (tree, output_folder):
            return (status.st_dev, status.st_ino) == tree
        if folder == os.path.dirname(folder):
            return False
        folder = os.path.dirname(folder)


def _overwrites_tree_file(dst, folder_in_tree):
    """Whether writing `dst` would replace a regular file (links followed) in a folder that
    `folder_in_tree` says lies in the tree being converted."""
    try:
        status = os.lstat(dst)
        linked = stat.S_ISLNK(status.st_mode)
        if linked:
            status = os.stat(dst)
    except OSError:
        return False
    return stat.S_ISREG(status.st_mode) and folder_in_tree(os.path.dirname(os.path.realpath(dst) if linked else dst))


def check_output_options(encoding, errors):
    """Raises LookupError for an unknown encoding or error handler before any file is touched."""
    codecs.lookup(encoding)
    codecs.lookup_error(errors)


def plan_tree(src, dst) -> Tuple[List[Tuple[str, str]], TreeSummary]:
    """Makes the output folder `dst` (and its parents) where missing, then lists the files under
    `src` to convert, each with its output path mirrored under `dst`, in name order, as
    `v6conv -r --out-dir dst src` walks them: links to folders, FIFOs, sockets,
    devices and leftover temporary files are skipped (and listed in the summary), and `dst`
    itself is not walked when it lies inside `src` (listed when it held files). A folder that
    cannot be read, and a file whose output would replace a file of the tree, are listed as
    failed and the walk goes on."""
    src, dst = os.fspath(src), os.fspath(dst)
    os.makedirs(dst, exist_ok=True)
    summary = TreeSummary()
    jobs = []
    try:
        output = os.stat(dst)
        output_identity = (output.st_dev, output.st_ino)
    except OSError:
        output_identity = None
    try:
        top = os.stat(src)
        tree_identity = (top.st_dev, top.st_ino)
    except OSError:
        tree_identity = None
    # Asked once per output folder: every file of a folder has the same answer.
    folder_in_tree = functools.lru_cache(maxsize=None)(
        lambda folder: _folder_in_tree(folder, tree_identity, output_identity))

    def walk(folder):
        try:
            with os.scandir(folder) as scan:
                entries = sorted(scan, key=lambda entry: entry.name)
        except OSError as error:
            summary.failed.append((folder, f"cannot read the folder: {error.strerror}"))
            return
        for entry in entries:
            if entry.is_dir(follow_symlinks=False):
                status = entry.stat(follow_symlinks=False)
                if (status.st_dev, status.st_ino) != output_identity:
                    walk(entry.path)
                elif held := sum(len(files) for _, _, files in os.walk(entry.path)):
                    summary.skipped.append((entry.path, "the output folder lies in the tree being converted; the "
                                                        f"{held} file(s) it held before this run are not converted"))
                continue
            reason = _reason_to_skip(entry)
            output_path = os.path.join(dst, os.path.relpath(entry.path, src))
            if reason is not None:
                summary.skipped.append((entry.path, reason))
            elif _overwrites_tree_file(output_path, folder_in_tree):
                summary.failed.append((entry.path, f"{output_path}: the output would overwrite a file of a folder being "
                                                   "converted"))
            else:
                jobs.append((entry.path, output_path))

    walk(src)
    return jobs, summary


def convert_job(converter, src, dst, encoding, errors):
    """One file of a tree: its byte count, or why it failed (the folder made where needed)."""
    try:
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        return convert_file(src, dst, converter, encoding, errors)
    except (OSError, ValueError) as error:
        return str(error)


# The converter and options of a pool worker, set once by its initializer.
_worker = None


def _start_worker(converter, encoding, errors, codecs_to_register):
    global _worker
    _worker = (converter, encoding, errors)
    from version6 import register_codecs
    register_codecs(codecs_to_register)


def _convert_in_worker(job):
    converter, encoding, errors = _worker
    return convert_job(converter, job[0], job[1], encoding, errors)


def convert_tree(src: FolderPath, dst: FolderPath, converter: Converter, workers: Optional[int] = None,
                 encoding: str = "utf-8",
                 errors: str = "strict", mp_context=None,
                 progress: Optional[Callable[[str, object], None]] = None) -> TreeSummary:
    """Converts every file under `src` into the same name under `dst` (made where missing), as
    `v6conv -r --out-dir dst src` does, each with convert_file; the outputs are the command's,
    byte for byte. `workers` processes share the files (default: the CPUs this process may use;
    1 converts here, in this process). Each worker gets the converter once, through the pool's
    initializer, not with every file; it also registers the codecs registered here, so that
    code run in the workers finds them under "spawn" too. A failing file is listed in the
    summary and the others are still converted. `progress(path, outcome)`, when given, is
    called here for each file as it finishes (outcome: bytes read, or the reason it failed)."""
    check_output_options(encoding, errors)
    jobs, summary = plan_tree(src, dst)
    if workers is None:
        workers = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count() or 1
    if workers <= 1 or len(jobs) <= 1:
        outcomes = (convert_job(converter, job[0], job[1], encoding, errors) for job in jobs)
        _collect(summary, jobs, outcomes, progress)
        return summary
    from version6 import registered_codecs
    workers = min(workers, len(jobs))
    # A few batches per worker: few round trips, and still room to even out files of unlike size.
    chunksize = max(1, min(64, len(jobs) // (workers * 8)))
    with concurrent.futures.ProcessPoolExecutor(
            max_workers=workers, mp_context=mp_context,
            initializer=_start_worker, initargs=(converter, encoding, errors, registered_codecs())) as pool:
        _collect(summary, jobs, pool.map(_convert_in_worker, jobs, chunksize=chunksize), progress)
    return summary


def _collect(summary, jobs, outcomes, progress):
    for (path, _), outcome in zip(jobs, outcomes):
        summary.add(path, outcome)
        if progress is not None:
            progress(path, outcome)
