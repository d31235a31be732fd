"""Converters as codecs of Python's codecs machinery (bytes.decode, str.encode, open,
io.TextIOWrapper, pandas)."""
import codecs
import encodings
import threading


def consumed(data):
    """How many bytes a bytes-like object holds (len() counts items, which may be wider)."""
    return len(data) if type(data) is bytes else memoryview(data).nbytes


def check_errors(function, errors):
    """`errors` as CPython's codecs take it: a str, or None for "strict". Decoding never fails,
    so only its type matters there."""
    if errors is not None and not isinstance(errors, str):
        raise TypeError(f"{function}() argument 'errors' must be str or None, not {type(errors).__name__}")


class IncrementalDecoder(codecs.IncrementalDecoder):
    """Decodes a stream in pieces with the same result as all at once, through the library's
    stream: a byte whose code unit is a high surrogate waits for the next piece, where the low
    half of its pair may be. Its state is that byte (b"" when none)."""

    def __init__(self, converter, errors="strict"):
        super().__init__(errors)
        self._converter = converter
        self._held = b""

    def decode(self, input, final=False):
        text, self._held = self._converter._decode_piece(self._held, input, final)
        return text

    def reset(self):
        self._held = b""

    def getstate(self):
        return self._held, 0

    def setstate(self, state):
        self._held = bytes(state[0])


class IncrementalEncoder(codecs.IncrementalEncoder):
    """One byte per UTF-16 code unit, so a piece needs nothing of the one before."""

    def __init__(self, converter, encoding, errors="strict"):
        super().__init__(errors)
        self._converter = converter
        self._encoding = encoding

    def encode(self, input, final=False):
        return self._converter._encode_as(input, self.errors, self._encoding)


class StreamReader(codecs.StreamReader):
    """codecs.StreamReader gives no sign of the end of the stream, only the bytes left over: a
    byte that could start a surrogate pair waits for the next read (reported as not consumed)
    unless it is all that is left, so that no byte stays behind."""

    def __init__(self, converter, stream, errors="strict"):
        super().__init__(stream, errors)
        self._converter = converter

    def decode(self, input, errors="strict"):
        size = consumed(input)
        text, held = self._converter._decode_piece(b"", input, size <= 1)
        return text, size - len(held)


class StreamWriter(codecs.StreamWriter):
    def __init__(self, converter, encoding, stream, errors="strict"):
        super().__init__(stream, errors)
        self._converter = converter
        self._encoding = encoding

    def encode(self, input, errors="strict"):
        return self._converter._encode_as(input, errors, self._encoding), len(input)


_lock = threading.Lock()  # serialises register and unregister
_registered: dict = {}  # normalised name -> (name, converter)
# Normalised name -> its CodecInfo, made at the name's first registration and kept: the codecs
# machinery caches what a search function returned, so the CodecInfo looks its converter up
# at each use and stays right when the name is registered again.
_infos: dict = {}


def _normalise(name):
    """The name as the codecs machinery hands it to search functions."""
    return encodings.normalize_encoding(name).lower()


def _codec_info(key, name):
    def registration():
        """(name, converter) registered under the name now."""
        entry = _registered.get(key)
        if entry is None:
            raise LookupError(f"unknown encoding: {info.name}")
        return entry

    def decode(data, errors=None):
        check_errors("decode", errors)
        return registration()[1].decode(data), consumed(data)

    def encode(text, errors=None):
        registered_name, converter = registration()
        return converter._encode_as(text, errors, registered_name), len(text)

    def incremental_encoder(errors="strict"):
        registered_name, converter = registration()
        return IncrementalEncoder(converter, registered_name, errors)

    def incremental_decoder(errors="strict"):
        return IncrementalDecoder(registration()[1], errors)

    def stream_reader(stream, errors="strict"):
        return StreamReader(registration()[1], stream, errors)

    def stream_writer(stream, errors="strict"):
        registered_name, converter = registration()
        return StreamWriter(converter, registered_name, stream, errors)

    info = codecs.CodecInfo(name=name, encode=encode, decode=decode, incrementalencoder=incremental_encoder,
                            incrementaldecoder=incremental_decoder, streamreader=stream_reader,
                            streamwriter=stream_writer)
    return info


def _search(name):
    key = _normalise(name)
    return _infos[key] if key in _registered else None


def _no_codec(name):
    return None


def _forget_lookups():
    """Empties the codecs machinery's cache of earlier lookups, so that a forgotten name is not
    found there. codecs.unregister does so whenever it removes a search function: one of no use
    is added and removed, and the package's own stays registered throughout, so that a lookup in
    another thread meanwhile still finds every registered name. (Python 3.9 has no
    codecs.unregister: there a forgotten name stays in the cache, whose CodecInfo then raises
    LookupError when used.)"""
    if hasattr(codecs, "unregister"):
        codecs.register(_no_codec)
        codecs.unregister(_no_codec)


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
        if existing is not None and existing is not _infos.get(key):
            raise ValueError(f"{name!r} already names the codec {existing.name!r}")
        if key in _infos:
            _infos[key].name = name
        else:
            _infos[key] = _codec_info(key, name)
        _registered[key] = (name, converter)


def unregister(name):
    """Forgets the codec `name`; a name that is not registered is ignored."""
    with _lock:
        if _registered.pop(_normalise(name), None) is not None:
            _forget_lookups()


def registered():
    """The codecs registered in this process: name -> converter."""
    with _lock:
        return dict(_registered.values())


codecs.register(_search)
