"""The way back with Python's error handlers, and converters as codecs of Python's codecs
machinery (bytes.decode, str.encode, open, io.TextIOWrapper, pandas)."""
import codecs
import encodings
import functools
import threading

_REASON = "character has no byte in this code page"


def encode(converter, text, errors, encoding):
    """text to Version 6 bytes. "replace" is the library's own: each UTF-16 code unit without a
    byte becomes the code page's default character. Other handlers get each run of characters
    that have no byte as one UnicodeEncodeError, as CPython's own codecs give it, and say what
    replaces it and where to go on."""
    if not isinstance(text, str):
        raise TypeError(f"encode() argument must be str, not {type(text).__name__}")
    if errors == "replace":
        return converter._encode(text, 0, True)[0]
    encoded, stop, end = converter._encode(text, 0, False)
    if stop == len(text):
        return encoded
    handler = codecs.lookup_error(errors)
    parts = [encoded]
    while stop < len(text):
        error = UnicodeEncodeError(encoding, text, stop, end, _REASON)
        replacement, position = handler(error)
        if isinstance(replacement, str):
            replaced, replaced_stop, _ = converter._encode(replacement, 0, False)
            if replaced_stop != len(replacement):
                raise error
            parts.append(replaced)
        else:
            parts.append(bytes(replacement))
        if position < 0:
            position += len(text)
        if not 0 <= position <= len(text):
            raise IndexError(f"position {position} from error handler out of bounds")
        encoded, stop, end = converter._encode(text, position, False)
        parts.append(encoded)
    return b"".join(parts)


def consumed(data):
    """How many bytes a bytes-like object holds (len() counts items, which may be wider)."""
    return len(data) if type(data) is bytes else memoryview(data).nbytes


class IncrementalDecoder(codecs.IncrementalDecoder):
    """Decodes a stream in pieces with the same result as all at once: a byte whose code unit is
    a high surrogate waits for the next piece, where the low half of its pair may be."""

    def __init__(self, converter, errors="strict"):
        super().__init__(errors)
        self._converter = converter
        self._waits = high_surrogate_bytes(converter)
        self._pending = b""

    def decode(self, input, final=False):
        data = self._pending + bytes(input) if self._pending else memoryview(input).cast("B")
        if not final and len(data) > 0 and self._waits[memoryview(data)[-1]]:
            self._pending = bytes(memoryview(data)[-1:])
            data = memoryview(data)[:-1]
        else:
            self._pending = b""
        return self._converter.decode(data)

    def reset(self):
        self._pending = b""

    def getstate(self):
        return self._pending, 0

    def setstate(self, state):
        self._pending = bytes(state[0])


class IncrementalEncoder(codecs.IncrementalEncoder):
    """One byte per UTF-16 code unit, so a piece needs nothing of the one before."""

    def __init__(self, converter, encoding, errors="strict"):
        super().__init__(errors)
        self._converter = converter
        self._encoding = encoding

    def encode(self, input, final=False):
        return encode(self._converter, input, self.errors, self._encoding)


class StreamReader(codecs.StreamReader):
    """codecs.StreamReader gives no sign of the end of the stream, only the bytes left over: a
    byte that could start a surrogate pair waits for the next read unless it is all that is
    left, so that no byte stays behind."""

    def __init__(self, converter, stream, errors="strict"):
        super().__init__(stream, errors)
        self._converter = converter
        self._waits = high_surrogate_bytes(converter)

    def decode(self, input, errors="strict"):
        data = memoryview(input).cast("B")
        if len(data) > 1 and self._waits[data[-1]]:
            data = data[:-1]
        return self._converter.decode(data), len(data)


class StreamWriter(codecs.StreamWriter):
    def __init__(self, converter, encoding, stream, errors="strict"):
        super().__init__(stream, errors)
        self._converter = converter
        self._encoding = encoding

    def encode(self, input, errors="strict"):
        return encode(self._converter, input, errors, self._encoding), len(input)


def high_surrogate_bytes(converter):
    """For each byte, whether it converts to a high surrogate."""
    return bytes(0xD800 <= unit <= 0xDBFF for unit in converter.table)


def codec_info(converter, name):
    def decode(data, errors="strict"):
        return converter.decode(data), consumed(data)

    def encode_text(text, errors="strict"):
        return encode(converter, text, errors, name), len(text)

    return codecs.CodecInfo(
        name=name,
        encode=encode_text,
        decode=decode,
        incrementalencoder=functools.partial(IncrementalEncoder, converter, name),
        incrementaldecoder=functools.partial(IncrementalDecoder, converter),
        streamreader=functools.partial(StreamReader, converter),
        streamwriter=functools.partial(StreamWriter, converter, name),
    )


_lock = threading.Lock()
_codecs: dict = {}  # normalised name -> (name, converter, CodecInfo)


def _normalise(name):
    """The name as the codecs machinery hands it to search functions."""
    return encodings.normalize_encoding(name).lower()


def _search(name):
    entry = _codecs.get(_normalise(name))
    return entry[2] if entry is not None else None


def _refresh_search():
    """Registers the search function again, which also empties the codecs machinery's cache of
    earlier lookups, so that a name given to another converter finds the new one."""
    if hasattr(codecs, "unregister"):
        codecs.unregister(_search)
    codecs.register(_search)


def register(name, converter, converter_type):
    """Makes `converter` the codec `name` (for bytes.decode, str.encode, open, ...)."""
    if not isinstance(name, str):
        raise TypeError(f"register() wants the codec's name as a str, such as 'v6-de-850', not {name!r}")
    if not isinstance(converter, converter_type):
        raise TypeError(f"register() wants a version6.Converter for {name!r}, not {type(converter).__name__}")
    if converter.codepage is None:
        raise ValueError(f"register() wants an initialised converter for {name!r}")
    key = _normalise(name)
    if not key:
        raise ValueError(f"not a codec name: {name!r}")
    with _lock:
        try:
            existing = codecs.lookup(name)
        except LookupError:
            existing = None
        if existing is not None and _search(name) is not existing:
            raise ValueError(f"{name!r} already names the codec {existing.name!r}")
        _codecs[key] = (name, converter, codec_info(converter, name))
        _refresh_search()


def unregister(name):
    """Forgets the codec `name`; a name that is not registered is ignored."""
    with _lock:
        if _codecs.pop(_normalise(name), None) is not None:
            _refresh_search()


def registered():
    """The codecs registered in this process: name -> converter."""
    with _lock:
        return {name: converter for name, converter, _ in _codecs.values()}
