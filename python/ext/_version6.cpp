// The converter type of the version6 package: Python strings and bytes in and out of the
// library's C interface, without intermediate copies of the text.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <structmember.h>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "velmo/version6/version6.h"

namespace {

constexpr std::size_t kFailed = SIZE_MAX;
// Conversions of at least this many bytes or characters let other threads run meanwhile.
constexpr Py_ssize_t kReleaseGilAt = 32 * 1024;
// Strings of at least this many bytes ask for huge pages: on a fresh mapping the page faults of
// 4 KiB pages cost more than the conversion itself.
constexpr std::size_t kHugePagesAt = 32u << 20;
// decode_to_utf8 converts inputs of at most this many bytes through a buffer of the thread's.
constexpr std::size_t kScratchInput = 256 * 1024;
// The way back runs through UTF-16 windows of this many characters.
constexpr Py_ssize_t kEncodeWindow = 8192;

PyObject* initErrorType = nullptr;  // version6._errors.InitError
// The library converters this module holds (made by v6_converter_new, not yet freed), for the
// tests' check that each is released once.
std::atomic<std::size_t> liveConverters{0};
PyObject* ownCodecName = nullptr;   // "version6", the codec that Converter.encode's errors name

// The byte of every UTF-16 code unit that has one. A unit has a byte exactly when some byte
// converts to it (the C interface's contract), so only the units of the converter's table are
// asked of the library (for the error handlers' way, see EncodeWithErrors).
struct UnitBytes {
  std::uint8_t byte[65536];
  std::bitset<65536> has;
};

struct ConverterObject {
  PyObject_HEAD
  v6_converter* converter;  // made by the first __init__; freed only with the object
  PyObject* path;           // the arguments of the successful __init__, None before
  PyObject* language;
  int codepage;
  // The way back for characters U+0000-U+00FF (a str of the one-byte kind), asked of the library
  // once at init: the byte each gives (the default character where it has none), and whether it
  // has none.
  UnitBytes* unitBytes;  // made when an error handler is first needed; freed with the object
};

// Holds the GIL's release for the length of a scope, when `release` is true.
class GilRelease {
 public:
  explicit GilRelease(bool release) : state_(release ? PyEval_SaveThread() : nullptr) {}
  ~GilRelease() {
    if (state_ != nullptr) PyEval_RestoreThread(state_);
  }
  GilRelease(const GilRelease&) = delete;
  GilRelease& operator=(const GilRelease&) = delete;

 private:
  PyThreadState* state_;
};

// ---------------------------------------------------------------------------------------------
// Init

// `text` as a NUL-terminated UTF-16 string in the machine's byte order; lone surrogates are
// passed on as they are, for the library to judge. Null with an exception set on failure.
PyObject* Utf16z(PyObject* text, const char* what) {
  if (PyUnicode_FindChar(text, 0, 0, PyUnicode_GET_LENGTH(text), 1) != -1) {
    PyErr_Format(PyExc_ValueError, "embedded null character in %s", what);
    return nullptr;
  }
  PyObject* terminated = PyUnicode_FromFormat("%U%c", text, 0);
  if (terminated == nullptr) return nullptr;
  PyObject* encoded = PyUnicode_AsEncodedString(terminated, PY_LITTLE_ENDIAN ? "utf-16-le" : "utf-16-be",
                                                "surrogatepass");
  Py_DECREF(terminated);
  return encoded;
}

// Init with a path given as bytes (a file system path): the library takes it as UTF-8 and checks
// it. Sets `ready` to init's result; false with an exception set when init was not called.
bool InitFromBytesPath(ConverterObject* self, PyObject* path, PyObject* language, int codepage, int& ready) {
  if (std::find(PyBytes_AS_STRING(path), PyBytes_AS_STRING(path) + PyBytes_GET_SIZE(path), '\0') !=
      PyBytes_AS_STRING(path) + PyBytes_GET_SIZE(path)) {
    PyErr_SetString(PyExc_ValueError, "embedded null byte in path");
    return false;
  }
  PyObject* language8 = PyUnicode_AsEncodedString(language, "utf-8", "surrogatepass");
  if (language8 == nullptr) return false;
  if (std::strlen(PyBytes_AS_STRING(language8)) != static_cast<std::size_t>(PyBytes_GET_SIZE(language8))) {
    Py_DECREF(language8);
    PyErr_SetString(PyExc_ValueError, "embedded null character in language");
    return false;
  }
  ready = v6_converter_init(self->converter, PyBytes_AS_STRING(path), PyBytes_AS_STRING(language8), codepage);
  Py_DECREF(language8);
  return true;
}

// Init with a path given as str: both strings as UTF-16.
bool InitFromStrPath(ConverterObject* self, PyObject* path, PyObject* language, int codepage, int& ready) {
  PyObject* path16 = Utf16z(path, "path");
  if (path16 == nullptr) return false;
  PyObject* language16 = Utf16z(language, "language");
  if (language16 == nullptr) {
    Py_DECREF(path16);
    return false;
  }
  ready = v6_converter_init_utf16(self->converter, reinterpret_cast<const char16_t*>(PyBytes_AS_STRING(path16)),
                                  reinterpret_cast<const char16_t*>(PyBytes_AS_STRING(language16)), codepage);
  Py_DECREF(path16);
  Py_DECREF(language16);
  return true;
}

// A UTF-8 string of the library as str; None for an empty one when `emptyIsNone`.
PyObject* LibraryText(const char* text, bool emptyIsNone) {
  if (emptyIsNone && *text == '\0') Py_RETURN_NONE;
  return PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(std::strlen(text)), "surrogateescape");
}

// Raises InitError(message, code, mapping file or None, line or None) from the last init.
void RaiseInitError(const v6_converter* converter) {
  const std::uint64_t line = v6_converter_error_line(converter);
  if (line == 0) Py_INCREF(Py_None);
  PyObject* lineObject = line != 0 ? PyLong_FromUnsignedLongLong(line) : Py_None;
  PyObject* error = PyObject_CallFunction(initErrorType, "(NiNN)", LibraryText(v6_converter_error(converter), false),
                                          static_cast<int>(v6_converter_error_code(converter)),
                                          LibraryText(v6_converter_error_file(converter), true), lineObject);
  if (error == nullptr) return;
  PyErr_SetObject(initErrorType, error);
  Py_DECREF(error);
}

// Raises the InitError of a code page number beyond the library's 32 bits: the one the library
// gives any other number it does not support.
void RaiseUnsupportedCodePage(PyObject* number) {
  PyObject* error = PyObject_CallFunction(initErrorType, "(NiOO)", PyUnicode_FromFormat("code page %S is not supported", number),
                                          static_cast<int>(V6_INIT_UNSUPPORTED_CODE_PAGE), Py_None, Py_None);
  if (error == nullptr) return;
  PyErr_SetObject(initErrorType, error);
  Py_DECREF(error);
}

int Converter_init(ConverterObject* self, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"path", "language", "codepage", nullptr};
  PyObject* pathLike = nullptr;
  PyObject* language = nullptr;
  PyObject* codepageObject = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OUO:Converter", const_cast<char**>(keywords), &pathLike, &language,
                                   &codepageObject)) {
    return -1;
  }
  PyObject* codepageNumber = PyNumber_Index(codepageObject);
  if (codepageNumber == nullptr) return -1;
  int overflow = 0;
  const long long number = PyLong_AsLongLongAndOverflow(codepageNumber, &overflow);
  const bool fits = overflow == 0 && number >= INT32_MIN && number <= INT32_MAX;
  PyObject* path = PyOS_FSPath(pathLike);
  if (path == nullptr || !fits) {
    if (path != nullptr) RaiseUnsupportedCodePage(codepageNumber);
    Py_XDECREF(path);
    Py_DECREF(codepageNumber);
    return -1;
  }
  Py_DECREF(codepageNumber);
  const auto codepage = static_cast<int>(number);
  if (self->converter == nullptr) {
    if ((self->converter = v6_converter_new()) == nullptr) {
      Py_DECREF(path);
      PyErr_NoMemory();
      return -1;
    }
    ++liveConverters;
  }
  // A second __init__ reaches the library too, which refuses it: the converter stays as it was
  // (other threads may be converting on it).
  int ready = 0;
  const bool called = PyBytes_Check(path) ? InitFromBytesPath(self, path, language, codepage, ready)
                                          : InitFromStrPath(self, path, language, codepage, ready);
  if (!called || !ready) {
    Py_DECREF(path);
    if (called) RaiseInitError(self->converter);
    return -1;
  }
  Py_XSETREF(self->path, path);
  Py_INCREF(language);
  Py_XSETREF(self->language, language);
  self->codepage = codepage;
  return 0;
}

PyObject* Converter_new(PyTypeObject* type, PyObject*, PyObject*) {
  auto* self = reinterpret_cast<ConverterObject*>(type->tp_alloc(type, 0));
  if (self == nullptr) return nullptr;
  Py_INCREF(Py_None);
  self->path = Py_None;
  Py_INCREF(Py_None);
  self->language = Py_None;
  return reinterpret_cast<PyObject*>(self);
}

void Converter_dealloc(ConverterObject* self) {
  if (self->converter != nullptr) {
    v6_converter_free(self->converter);
    --liveConverters;
  }
  delete self->unitBytes;
  Py_XDECREF(self->path);
  Py_XDECREF(self->language);
  Py_TYPE(self)->tp_free(reinterpret_cast<PyObject*>(self));
}

PyObject* RaiseNotReady() {
  PyErr_SetString(PyExc_ValueError, "the converter is not initialised");
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Decoding

// Asks for huge pages under a large new string's characters, before they are first touched.
void AdviseHugePages([[maybe_unused]] void* data, [[maybe_unused]] std::size_t size) {
#ifdef MADV_HUGEPAGE
  if (size < kHugePagesAt) return;
  constexpr std::uintptr_t kHugePage = 2u << 20;
  const auto start = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHugePage - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#endif
}

// Inputs up to this many bytes are narrowed into a buffer on the stack first.
constexpr std::size_t kShortDecode = 256;

// A str of the one-byte kind holding `length` characters from `chars`, whose largest is `max`
// (below 256): the ASCII kind below 128, as CPython requires of such strings.
PyObject* OneByteStr(const void* chars, std::size_t length, std::uint32_t max) {
  PyObject* text = PyUnicode_New(static_cast<Py_ssize_t>(length), static_cast<Py_UCS4>(max));
  if (text != nullptr) std::memcpy(PyUnicode_DATA(text), chars, length);
  return text;
}

// The str of `length` bytes at `bytes` when every character lies below 256: converted in one
// pass, which finds the largest character as it writes them, into a one-byte str (or a buffer on
// the stack, for short inputs). Sets `max` to the largest character, and returns null without an
// exception set when it is 256 or more (or, with max 0, when the library refused: not ready).
PyObject* DecodeOneByteKind(const v6_converter* converter, const std::uint8_t* bytes, std::size_t length,
                            std::uint32_t& max) {
  max = 0;
  if (length <= kShortDecode) {
    std::uint8_t chars[kShortDecode];
    const std::size_t count = v6_converter_convert_code_points(converter, bytes, length, chars, length, 1, &max);
    return count == length ? OneByteStr(chars, length, max) : nullptr;
  }
  // Latin-1 text is the likely outcome: written straight into a str of that kind, and copied
  // into one of the ASCII kind only when no character reaches 128.
  PyObject* text = PyUnicode_New(static_cast<Py_ssize_t>(length), 0xFF);
  if (text == nullptr) return nullptr;
  void* data = PyUnicode_DATA(text);
  std::size_t count = 0;
  {
    GilRelease release(length >= static_cast<std::size_t>(kReleaseGilAt));
    AdviseHugePages(data, length);
    count = v6_converter_convert_code_points(converter, bytes, length, data, length, 1, &max);
  }
  if (count == length && max >= 0x80) return text;
  PyObject* ascii = count == length ? OneByteStr(data, length, max) : nullptr;
  Py_DECREF(text);
  return ascii;
}

// The str of `length` bytes at `bytes`: one character per code point of the conversion, in the
// narrowest kind that holds the largest. One pass where that is the one-byte kind; otherwise the
// failed one-byte pass has found the largest, and a second writes the characters.
PyObject* DecodeBytes(const v6_converter* converter, const std::uint8_t* bytes, std::size_t length) {
  std::uint32_t max = 0;
  if (PyObject* text = DecodeOneByteKind(converter, bytes, length, max); text != nullptr || PyErr_Occurred()) {
    return text;
  }
  if (max < 0x100) return RaiseNotReady();
  const bool releaseGil = length >= static_cast<std::size_t>(kReleaseGilAt);
  std::size_t count = 0;
  {
    // Without a maximum to find, this is a pass only where two bytes can form one code point.
    GilRelease release(releaseGil);
    count = v6_converter_convert_code_points(converter, bytes, length, nullptr, 0, 4, nullptr);
  }
  if (count == kFailed) return RaiseNotReady();
  PyObject* text = PyUnicode_New(static_cast<Py_ssize_t>(count), static_cast<Py_UCS4>(max));
  if (text == nullptr) return text;
  const int kind = PyUnicode_KIND(text);
  void* data = PyUnicode_DATA(text);
  std::size_t written = 0;
  {
    GilRelease release(releaseGil);
    AdviseHugePages(data, count * static_cast<std::size_t>(kind));
    written = v6_converter_convert_code_points(converter, bytes, length, data, count, static_cast<std::size_t>(kind),
                                               nullptr);
  }
  if (written != count) {
    // Only when a buffer changed between the two passes (or memory ran out inside).
    Py_DECREF(text);
    PyErr_SetString(PyExc_RuntimeError, "the data changed while it was being converted");
    return nullptr;
  }
  return text;
}

PyObject* Converter_decode(ConverterObject* self, PyObject* data) {
  if (PyBytes_CheckExact(data)) {
    return DecodeBytes(self->converter, reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(data)),
                       static_cast<std::size_t>(PyBytes_GET_SIZE(data)));
  }
  Py_buffer view;
  if (PyObject_GetBuffer(data, &view, PyBUF_SIMPLE) != 0) return nullptr;
  PyObject* text =
      DecodeBytes(self->converter, static_cast<const std::uint8_t*>(view.buf), static_cast<std::size_t>(view.len));
  PyBuffer_Release(&view);
  return text;
}

// The Unicode forms that the library writes straight from the bytes.
enum class UnicodeForm { Utf8 = 0, Utf16LittleEndian = 1, Utf16BigEndian = 2 };

// The most bytes `length` input bytes give in `form`: a code unit takes at most three UTF-8
// bytes, a surrogate pair (two input bytes) four; UTF-16 takes two per byte.
std::size_t MaxEncodedSize(UnicodeForm form, std::size_t length) {
  return length * (form == UnicodeForm::Utf8 ? 3 : 2);
}

// Converts `length` bytes into `out` (room for MaxEncodedSize) in `form`: the whole text, or with
// `stream` its next piece (then room for one byte more, which the stream may hold from before).
// The size written, or kFailed when the library refuses: UTF-8 does for a lone surrogate (which
// UTF-16 holds), both when memory runs out inside.
std::size_t EncodeUnicode(const v6_converter* converter, v6_stream* stream, bool final, UnicodeForm form,
                          const std::uint8_t* bytes, std::size_t length, char* out) {
  const std::size_t room = MaxEncodedSize(form, stream != nullptr ? length + 1 : length);
  if (form == UnicodeForm::Utf8) {
    return stream != nullptr ? v6_stream_convert_utf8(converter, stream, bytes, length, final, out, room)
                             : v6_converter_convert_utf8(converter, bytes, length, out, room);
  }
  auto* units16 = reinterpret_cast<char16_t*>(out);
  const std::size_t units = stream != nullptr
                                ? v6_stream_convert_utf16(converter, stream, bytes, length, final, units16, room / 2)
                                : v6_converter_convert_utf16(converter, bytes, length, units16, room / 2);
  if (units == kFailed) return kFailed;
  if ((form == UnicodeForm::Utf16BigEndian) != (PY_BIG_ENDIAN != 0)) {
    for (std::size_t i = 0; i < 2 * units; i += 2) std::swap(out[i], out[i + 1]);
  }
  return 2 * units;
}

// A stream's state from the byte it holds as Python keeps it: b"" or one byte. False, with an
// exception set, for anything else.
bool StreamOf(PyObject* held, v6_stream& stream) {
  if (!PyBytes_Check(held) || PyBytes_GET_SIZE(held) > 1) {
    PyErr_SetString(PyExc_ValueError, "a stream holds no byte or one: bytes of length 0 or 1");
    return false;
  }
  stream = {};
  if (PyBytes_GET_SIZE(held) == 1) stream = {static_cast<std::uint8_t>(PyBytes_AS_STRING(held)[0]), 1};
  return true;
}

// (result, the byte the stream holds now as bytes); steals `result`. Null with an exception set
// when `result` is null or memory runs out.
PyObject* WithHeld(PyObject* result, const v6_stream& stream) {
  if (result == nullptr) return nullptr;
  const char held = static_cast<char>(stream.held_byte);
  PyObject* heldBytes = PyBytes_FromStringAndSize(&held, stream.holds_byte != 0 ? 1 : 0);
  PyObject* pair = heldBytes != nullptr ? PyTuple_Pack(2, result, heldBytes) : nullptr;
  Py_DECREF(result);
  Py_XDECREF(heldBytes);
  return pair;
}

// The str of the next `length` bytes of `stream`: its code points counted (with the largest)
// first, then written in the narrowest kind that holds them. Moves the stream on.
PyObject* DecodePiece(const v6_converter* converter, v6_stream& stream, bool final, const std::uint8_t* bytes,
                      std::size_t length) {
  const bool releaseGil = length >= static_cast<std::size_t>(kReleaseGilAt);
  std::uint32_t max = 0;
  std::size_t count = 0;
  {
    GilRelease release(releaseGil);
    count = v6_stream_convert_code_points(converter, &stream, bytes, length, final, nullptr, 0, 4, &max);
  }
  if (count == kFailed) return RaiseNotReady();
  PyObject* text = PyUnicode_New(static_cast<Py_ssize_t>(count), static_cast<Py_UCS4>(max));
  if (text == nullptr) return nullptr;
  const auto kind = static_cast<std::size_t>(PyUnicode_KIND(text));
  void* data = PyUnicode_DATA(text);
  std::size_t written = 0;
  {
    GilRelease release(releaseGil);
    written = v6_stream_convert_code_points(converter, &stream, bytes, length, final, data, count, kind, nullptr);
  }
  if (written != count) {
    // Only when a buffer changed between the two passes (or memory ran out inside).
    Py_DECREF(text);
    PyErr_SetString(PyExc_RuntimeError, "the data changed while it was being converted");
    return nullptr;
  }
  return text;
}

// _decode_piece(held, data, final) -> (str, held): decode for a stream, `held` the byte (b"" or
// one) that it holds from the piece before; the str of `data` and the byte it holds now.
PyObject* Converter_decode_piece(ConverterObject* self, PyObject* const* args, Py_ssize_t nargs) {
  if (nargs != 3) {
    PyErr_SetString(PyExc_TypeError, "_decode_piece(held, data, final) takes three arguments");
    return nullptr;
  }
  v6_stream stream;
  if (!StreamOf(args[0], stream)) return nullptr;
  const int final = PyObject_IsTrue(args[2]);
  if (final < 0) return nullptr;
  Py_buffer data;
  if (PyObject_GetBuffer(args[1], &data, PyBUF_SIMPLE) != 0) return nullptr;
  PyObject* text = DecodePiece(self->converter, stream, final != 0, static_cast<const std::uint8_t*>(data.buf),
                               static_cast<std::size_t>(data.len));
  PyBuffer_Release(&data);
  return WithHeld(text, stream);
}

// _encode_piece_into(held, data, out, form, final) -> (int | None, held): the text of `data` as
// the next piece of a stream that holds `held` (b"" or one byte) from the piece before, in `form`
// (0 UTF-8, 1 UTF-16LE, 2 UTF-16BE), written into the writable buffer `out`, which needs room for
// three (UTF-8) or two bytes per byte and the held one; the number of bytes written and the byte
// the stream holds now. None, and `held` unchanged, when UTF-8 cannot hold the text (a lone
// surrogate). Lets a file be converted piece by piece through one reused buffer.
PyObject* Converter_encode_piece_into(ConverterObject* self, PyObject* const* args, Py_ssize_t nargs) {
  if (nargs != 5) {
    PyErr_SetString(PyExc_TypeError, "_encode_piece_into(held, data, out, form, final) takes five arguments");
    return nullptr;
  }
  v6_stream stream;
  if (!StreamOf(args[0], stream)) return nullptr;
  const long formNumber = PyLong_AsLong(args[3]);
  if (formNumber == -1 && PyErr_Occurred()) return nullptr;
  if (formNumber < 0 || formNumber > 2) {
    PyErr_SetString(PyExc_ValueError, "form must be 0 (UTF-8), 1 (UTF-16LE) or 2 (UTF-16BE)");
    return nullptr;
  }
  const int final = PyObject_IsTrue(args[4]);
  if (final < 0) return nullptr;
  if (self->path == Py_None) return RaiseNotReady();
  const auto form = static_cast<UnicodeForm>(formNumber);
  Py_buffer data;
  if (PyObject_GetBuffer(args[1], &data, PyBUF_SIMPLE) != 0) return nullptr;
  Py_buffer out;
  if (PyObject_GetBuffer(args[2], &out, PyBUF_SIMPLE | PyBUF_WRITABLE) != 0) {
    PyBuffer_Release(&data);
    return nullptr;
  }
  const auto length = static_cast<std::size_t>(data.len);
  std::size_t size = kFailed;
  const bool fits = static_cast<std::size_t>(out.len) >= MaxEncodedSize(form, length + 1);
  if (fits) {
    GilRelease release(data.len >= kReleaseGilAt);
    size = EncodeUnicode(self->converter, &stream, final != 0, form, static_cast<const std::uint8_t*>(data.buf),
                         length, static_cast<char*>(out.buf));
  }
  PyBuffer_Release(&out);
  PyBuffer_Release(&data);
  if (!fits) {
    PyErr_SetString(PyExc_ValueError, "_encode_piece_into: the output buffer is too small");
    return nullptr;
  }
  if (size != kFailed) return WithHeld(PyLong_FromSize_t(size), stream);
  if (form != UnicodeForm::Utf8) return PyErr_NoMemory();
  Py_INCREF(Py_None);
  return WithHeld(Py_None, stream);
}

// ---------------------------------------------------------------------------------------------
// Encoding

// Characters [start, start + count) of a str of `kind` as UTF-16 in `units` (room for 2 * count),
// unless the str holds UTF-16 already; returns the first unit and sets `unitCount`.
const char16_t* Utf16Window(int kind, const void* data, Py_ssize_t start, Py_ssize_t count, char16_t* units,
                            Py_ssize_t& unitCount) {
  if (kind == PyUnicode_2BYTE_KIND) {
    unitCount = count;
    return static_cast<const char16_t*>(data) + start;
  }
  unitCount = 0;
  for (Py_ssize_t i = start; i < start + count; ++i) {
    const Py_UCS4 c = PyUnicode_READ(kind, data, i);
    if (c >= 0x10000) {
      units[unitCount++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      units[unitCount++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      units[unitCount++] = static_cast<char16_t>(c);
    }
  }
  return units;
}

// The character of the window at `start` that UTF-16 unit `unit` belongs to.
Py_ssize_t CharacterOfUnit(int kind, const void* data, Py_ssize_t start, std::size_t unit) {
  Py_ssize_t i = start;
  for (std::size_t units = 0;; ++i) {
    units += PyUnicode_READ(kind, data, i) >= 0x10000 ? 2 : 1;
    if (units > unit) return i;
  }
}

// How many UTF-16 units characters [start, end) take.
Py_ssize_t Utf16Length(int kind, const void* data, Py_ssize_t start, Py_ssize_t end) {
  Py_ssize_t units = end - start;
  if (kind == PyUnicode_4BYTE_KIND) {
    for (Py_ssize_t i = start; i < end; ++i) units += PyUnicode_READ(kind, data, i) >= 0x10000 ? 1 : 0;
  }
  return units;
}

// Characters [start, length) of a str of the two- or four-byte kind to Version 6 bytes at `out`,
// in UTF-16 windows (the two-byte kind is UTF-16 already); returns the index of the first
// character with a code unit without a byte (unless `replace`), or `length`. Sets `written`;
// false when the library failed.
bool EncodeWideKind(const ConverterObject* self, int kind, const void* data, Py_ssize_t start, Py_ssize_t length,
                    std::uint8_t* out, bool replace, Py_ssize_t& stop, std::size_t& written) {
  char16_t window[2 * kEncodeWindow];
  stop = length;
  written = 0;
  for (Py_ssize_t at = start; at < length;) {
    const Py_ssize_t count = std::min(kEncodeWindow, length - at);
    Py_ssize_t unitCount = 0;
    const char16_t* units = Utf16Window(kind, data, at, count, window, unitCount);
    v6_reverse_stats stats{};
    const auto room = static_cast<std::size_t>(unitCount);
    const std::size_t size = v6_converter_convert_to_version6(self->converter, units, room, out + written, room, &stats);
    if (size == kFailed) return false;
    if (stats.unrepresentable > 0 && !replace) {
      stop = CharacterOfUnit(kind, data, at, stats.first_unrepresentable);
      written += static_cast<std::size_t>(Utf16Length(kind, data, at, stop));
      return true;
    }
    written += size;
    at += count;
  }
  return true;
}

// text to Version 6 bytes, one per UTF-16 code unit. With `replace`, a unit without a byte
// becomes the code page's default character and `stop` is len(text); otherwise the bytes end
// before the first character with a unit without a byte, and `stop` is its index.
PyObject* EncodeText(ConverterObject* self, PyObject* text, bool replace, Py_ssize_t& stop) {
  if (self->path == Py_None) return RaiseNotReady();
  const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
  const int kind = PyUnicode_KIND(text);
  const void* data = PyUnicode_DATA(text);
  PyObject* bytes = PyBytes_FromStringAndSize(nullptr, Utf16Length(kind, data, 0, length));
  if (bytes == nullptr) return nullptr;
  auto* out = reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(bytes));
  std::size_t written = 0;
  bool converted = true;
  {
    GilRelease release(length >= kReleaseGilAt);
    if (kind == PyUnicode_1BYTE_KIND) {
      // The library's way back from Latin-1, which finds the first character without a byte in
      // the same pass.
      const auto size = static_cast<std::size_t>(length);
      v6_reverse_stats stats{};
      converted = v6_converter_convert_latin1_to_version6(self->converter, static_cast<const Py_UCS1*>(data), size,
                                                          out, size, &stats) == size;
      stop = replace || stats.unrepresentable == 0 ? length : static_cast<Py_ssize_t>(stats.first_unrepresentable);
      written = static_cast<std::size_t>(stop);
    } else {
      converted = EncodeWideKind(self, kind, data, 0, length, out, replace, stop, written);
    }
  }
  if (!converted) {
    Py_DECREF(bytes);
    return PyErr_NoMemory();
  }
  if (_PyBytes_Resize(&bytes, static_cast<Py_ssize_t>(written)) != 0) return nullptr;
  return bytes;
}

// ---------------------------------------------------------------------------------------------
// Encoding with an error handler

// The converter's UnitBytes, made at the first call (with the GIL held, so by one thread).
const UnitBytes* UnitBytesOf(ConverterObject* self) {
  if (self->unitBytes != nullptr) return self->unitBytes;
  char16_t table[256];
  if (!v6_converter_table(self->converter, table)) {
    RaiseNotReady();
    return nullptr;
  }
  std::uint8_t bytes[256];
  if (v6_converter_convert_to_version6(self->converter, table, 256, bytes, 256, nullptr) != 256) {
    PyErr_NoMemory();
    return nullptr;
  }
  auto* units = new (std::nothrow) UnitBytes{};
  if (units == nullptr) {
    PyErr_NoMemory();
    return nullptr;
  }
  for (std::size_t i = 0; i < 256; ++i) {
    units->byte[table[i]] = bytes[i];
    units->has.set(table[i]);
  }
  self->unitBytes = units;
  return units;
}

bool HasBytes(const UnitBytes& units, Py_UCS4 c) {
  if (c < 0x10000) return units.has[c];
  return units.has[0xD800 + ((c - 0x10000) >> 10)] && units.has[0xDC00 + ((c - 0x10000) & 0x3FF)];
}

// The bytes of an encoding, written into a bytes object that grows as needed.
class Output {
 public:
  // Goes on after the `bytes` (taken over) already written.
  explicit Output(PyObject* bytes) : bytes_(bytes), size_(PyBytes_GET_SIZE(bytes)), capacity_(size_) {}
  ~Output() { Py_XDECREF(bytes_); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Room for `count` more bytes; false with MemoryError set.
  bool Reserve(Py_ssize_t count) {
    if (count <= capacity_ - size_) return true;
    if (count > PY_SSIZE_T_MAX - size_) {
      PyErr_NoMemory();
      return false;
    }
    const Py_ssize_t capacity = std::max(size_ + count, capacity_ + std::min(capacity_, PY_SSIZE_T_MAX - capacity_) / 2);
    if (_PyBytes_Resize(&bytes_, capacity) != 0) return false;
    capacity_ = capacity;
    return true;
  }
  // Writes a byte, into room reserved.
  void Put(std::uint8_t byte) { PyBytes_AS_STRING(bytes_)[size_++] = static_cast<char>(byte); }
  // Writes the bytes of `c`, which HasBytes, into room reserved.
  void PutBytes(const UnitBytes& units, Py_UCS4 c) {
    if (c < 0x10000) {
      Put(units.byte[c]);
    } else {
      Put(units.byte[0xD800 + ((c - 0x10000) >> 10)]);
      Put(units.byte[0xDC00 + ((c - 0x10000) & 0x3FF)]);
    }
  }
  bool Append(const char* bytes, Py_ssize_t count) {
    if (!Reserve(count)) return false;
    std::memcpy(PyBytes_AS_STRING(bytes_) + size_, bytes, static_cast<std::size_t>(count));
    size_ += count;
    return true;
  }
  // The bytes written; null with an exception set.
  PyObject* Finish() {
    if (_PyBytes_Resize(&bytes_, size_) != 0) return nullptr;
    return std::exchange(bytes_, nullptr);
  }

 private:
  PyObject* bytes_;
  Py_ssize_t size_;
  Py_ssize_t capacity_;
};

// The error handlers that encoding runs itself, without calling into Python, as CPython's own
// codecs do (whatever is registered under their names); "replace" is the library's own (see
// EncodeText). Other names are looked up and called once per run of characters without a byte.
enum class Handler { Strict, Ignore, XmlCharRefReplace, BackslashReplace, SurrogateEscape, LookedUp };

Handler HandlerNamed(PyObject* errors) {
  static constexpr std::pair<const char*, Handler> kBuiltIn[] = {
      {"strict", Handler::Strict},
      {"ignore", Handler::Ignore},
      {"xmlcharrefreplace", Handler::XmlCharRefReplace},
      {"backslashreplace", Handler::BackslashReplace},
      {"surrogateescape", Handler::SurrogateEscape},
  };
  if (errors == nullptr || errors == Py_None) return Handler::Strict;
  for (const auto& [name, handler] : kBuiltIn) {
    if (PyUnicode_CompareWithASCIIString(errors, name) == 0) return handler;
  }
  return Handler::LookedUp;
}

// One encoding after its first character without a byte: the bytes so far and what the error
// handler needs.
struct ErrorPath {
  const UnitBytes& units;
  PyObject* text;
  PyObject* errors;    // str, or null or None for "strict"
  PyObject* encoding;  // the codec's name, for UnicodeEncodeError
  Handler handler;
  Output& out;
  PyObject* lookedUp = nullptr;  // the handler function, once looked up (owned)
};

PyObject* NewEncodeError(const ErrorPath& path, Py_ssize_t start, Py_ssize_t end) {
  return PyObject_CallFunction(PyExc_UnicodeEncodeError, "OOnns", path.encoding, path.text, start, end,
                               "character has no byte in this code page");
}

// Raises the UnicodeEncodeError of characters [start, end); returns false.
bool RaiseEncodeError(const ErrorPath& path, Py_ssize_t start, Py_ssize_t end) {
  PyObject* error = NewEncodeError(path, start, end);
  if (error != nullptr) {
    PyErr_SetObject(PyExc_UnicodeEncodeError, error);
    Py_DECREF(error);
  }
  return false;
}

// Appends the replacement xmlcharrefreplace or backslashreplace make for `c`, each of its ASCII
// characters through the code page; false, raising for [start, end) as CPython does, when the
// code page lacks one of them.
bool AppendAsciiReplacement(ErrorPath& path, Py_UCS4 c, Py_ssize_t start, Py_ssize_t end) {
  char replacement[16];
  int length = 0;
  if (path.handler == Handler::XmlCharRefReplace) {
    length = std::snprintf(replacement, sizeof replacement, "&#%lu;", static_cast<unsigned long>(c));
  } else {
    const char* format = c >= 0x10000 ? "\\U%08lx" : c >= 0x100 ? "\\u%04lx" : "\\x%02lx";
    length = std::snprintf(replacement, sizeof replacement, format, static_cast<unsigned long>(c));
  }
  if (!path.out.Reserve(length)) return false;
  for (int i = 0; i < length; ++i) {
    const auto ascii = static_cast<unsigned char>(replacement[i]);
    if (!HasBytes(path.units, ascii)) return RaiseEncodeError(path, start, end);
    path.out.PutBytes(path.units, ascii);
  }
  return true;
}

// The replacement in a handler's result (borrowed), checked as CPython checks it, and its
// position, made non-negative, in `next`; null with an exception set.
PyObject* ParseHandlerResult(PyObject* result, Py_ssize_t length, Py_ssize_t& next) {
  static constexpr const char* kFormat = "On;encoding error handler must return (str/bytes, int) tuple";
  static constexpr const char* kMessage = kFormat + 3;  // after "On;"
  PyObject* replacement = nullptr;
  if (!PyTuple_Check(result)) {
    PyErr_SetString(PyExc_TypeError, kMessage);
    return nullptr;
  }
  if (!PyArg_ParseTuple(result, kFormat, &replacement, &next)) return nullptr;
  if (!PyUnicode_Check(replacement) && !PyBytes_Check(replacement)) {
    PyErr_SetString(PyExc_TypeError, kMessage);
    return nullptr;
  }
  if (next < 0) next += length;
  if (next < 0 || next > length) {
    PyErr_Format(PyExc_IndexError, "position %zd from error handler out of bounds", next);
    return nullptr;
  }
  return replacement;
}

// Appends a handler's replacement: bytes as they are, a str through the code page. A str the
// code page cannot hold either raises the handler's `error` for [start, end), as CPython does.
bool AppendHandlerReplacement(ErrorPath& path, PyObject* replacement, PyObject* error, Py_ssize_t start,
                              Py_ssize_t end) {
  if (PyBytes_Check(replacement)) return path.out.Append(PyBytes_AS_STRING(replacement), PyBytes_GET_SIZE(replacement));
  for (Py_ssize_t i = 0; i < PyUnicode_GET_LENGTH(replacement); ++i) {
    const Py_UCS4 c = PyUnicode_READ_CHAR(replacement, i);
    if (!HasBytes(path.units, c)) {
      if (PyUnicodeEncodeError_SetStart(error, start) == 0 && PyUnicodeEncodeError_SetEnd(error, end) == 0) {
        PyErr_SetObject(PyExc_UnicodeEncodeError, error);
      }
      return false;
    }
    if (!path.out.Reserve(2)) return false;
    path.out.PutBytes(path.units, c);
  }
  return true;
}

// Calls the handler looked up by name for characters [start, end) and appends its replacement;
// sets `next` to the position it returns.
bool CallLookedUpHandler(ErrorPath& path, Py_ssize_t start, Py_ssize_t end, Py_ssize_t& next) {
  if (path.lookedUp == nullptr) {
    const char* name = PyUnicode_AsUTF8(path.errors);
    if (name == nullptr || (path.lookedUp = PyCodec_LookupError(name)) == nullptr) return false;
  }
  PyObject* error = NewEncodeError(path, start, end);
  if (error == nullptr) return false;
  PyObject* result = PyObject_CallOneArg(path.lookedUp, error);
  PyObject* replacement =
      result != nullptr ? ParseHandlerResult(result, PyUnicode_GET_LENGTH(path.text), next) : nullptr;
  const bool appended = replacement != nullptr && AppendHandlerReplacement(path, replacement, error, start, end);
  Py_XDECREF(result);
  Py_DECREF(error);
  return appended;
}

// Handles the run [start, end) of characters without a byte; sets `next` to the character to
// go on from. False with an exception set.
template <typename Char>
bool HandleRun(ErrorPath& path, const Char* chars, Py_ssize_t start, Py_ssize_t end, Py_ssize_t& next) {
  next = end;
  switch (path.handler) {
    case Handler::Strict:
      return RaiseEncodeError(path, start, end);
    case Handler::Ignore:
      return true;
    case Handler::XmlCharRefReplace:
    case Handler::BackslashReplace:
      for (Py_ssize_t i = start; i < end; ++i) {
        if (!AppendAsciiReplacement(path, chars[i], start, end)) return false;
      }
      return true;
    case Handler::SurrogateEscape:
      // U+DC80-U+DCFF stand for the bytes 0x80-0xFF; any other character fails the whole run.
      if (!path.out.Reserve(end - start)) return false;
      for (Py_ssize_t i = start; i < end; ++i) {
        const Py_UCS4 c = chars[i];
        if (c < 0xDC80 || c > 0xDCFF) return RaiseEncodeError(path, start, end);
        path.out.Put(static_cast<std::uint8_t>(c - 0xDC00));
      }
      return true;
    case Handler::LookedUp:
      return CallLookedUpHandler(path, start, end, next);
  }
  return false;
}

// Encodes characters [at, length) after the bytes written, handling each run of characters
// without a byte at once. Room for the most bytes the characters left can give (two per
// character of the four-byte kind, which may lie beyond U+FFFF) is kept reserved, so that
// characters with bytes are written without a check.
template <typename Char>
bool EncodeRuns(ErrorPath& path, const Char* chars, Py_ssize_t at, Py_ssize_t length) {
  constexpr Py_ssize_t kMostBytes = sizeof(Char) == 4 ? 2 : 1;
  if (!path.out.Reserve(kMostBytes * (length - at))) return false;
  while (at < length) {
    for (; at < length && HasBytes(path.units, chars[at]); ++at) path.out.PutBytes(path.units, chars[at]);
    if (at == length) break;
    Py_ssize_t end = at + 1;
    while (end < length && !HasBytes(path.units, chars[end])) ++end;
    if (!HandleRun(path, chars, at, end, at) || !path.out.Reserve(kMostBytes * (length - at))) return false;
  }
  return true;
}

// The text to Version 6 bytes with the error handler `errors` (null or None: "strict"), given
// each run of characters without a byte once, as CPython's codecs give it; UnicodeEncodeError
// names the codec `encoding`.
PyObject* EncodeWithErrors(ConverterObject* self, PyObject* text, PyObject* errors, PyObject* encoding) {
  const bool replace = errors != nullptr && errors != Py_None && PyUnicode_CompareWithASCIIString(errors, "replace") == 0;
  Py_ssize_t stop = 0;
  PyObject* encoded = EncodeText(self, text, replace, stop);
  const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
  if (encoded == nullptr || stop == length) return encoded;
  Output out(encoded);
  const UnitBytes* units = UnitBytesOf(self);
  if (units == nullptr) return nullptr;
  ErrorPath path{*units, text, errors, encoding, HandlerNamed(errors), out};
  const void* data = PyUnicode_DATA(text);
  const int kind = PyUnicode_KIND(text);
  const bool encodedAll = kind == PyUnicode_1BYTE_KIND   ? EncodeRuns(path, static_cast<const Py_UCS1*>(data), stop, length)
                          : kind == PyUnicode_2BYTE_KIND ? EncodeRuns(path, static_cast<const Py_UCS2*>(data), stop, length)
                                                         : EncodeRuns(path, static_cast<const Py_UCS4*>(data), stop, length);
  Py_XDECREF(path.lookedUp);
  return encodedAll ? out.Finish() : nullptr;
}

// The arguments (text or data, errors="strict") of encode and decode_to_utf8, by position or
// keyword. `errors` stays null when not given.
bool ParseWithErrors(const char* function, const char* first, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kwnames, PyObject*& value, PyObject*& errors) {
  if (nargs > 2) {
    PyErr_Format(PyExc_TypeError, "%s() takes at most 2 arguments (%zd given)", function, nargs);
    return false;
  }
  value = nargs > 0 ? args[0] : nullptr;
  errors = nargs > 1 ? args[1] : nullptr;
  const Py_ssize_t keywords = kwnames != nullptr ? PyTuple_GET_SIZE(kwnames) : 0;
  for (Py_ssize_t i = 0; i < keywords; ++i) {
    PyObject* name = PyTuple_GET_ITEM(kwnames, i);
    PyObject** slot = PyUnicode_CompareWithASCIIString(name, first) == 0      ? &value
                      : PyUnicode_CompareWithASCIIString(name, "errors") == 0 ? &errors
                                                                               : nullptr;
    if (slot == nullptr) {
      PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function, name);
      return false;
    }
    if (*slot != nullptr) {
      PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%U'", function, name);
      return false;
    }
    *slot = args[nargs + i];
  }
  if (value == nullptr) {
    PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s'", function, first);
    return false;
  }
  if (errors != nullptr && !PyUnicode_Check(errors)) {
    PyErr_Format(PyExc_TypeError, "%s() argument 'errors' must be str, not %.100s", function, Py_TYPE(errors)->tp_name);
    return false;
  }
  return true;
}

// encode(text, errors="strict").
PyObject* Converter_encode(ConverterObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* text = nullptr;
  PyObject* errors = nullptr;
  if (!ParseWithErrors("encode", "text", args, nargs, kwnames, text, errors)) return nullptr;
  if (!PyUnicode_Check(text)) {
    PyErr_Format(PyExc_TypeError, "encode() argument must be str, not %.100s", Py_TYPE(text)->tp_name);
    return nullptr;
  }
  return EncodeWithErrors(self, text, errors, ownCodecName);
}

// _encode_as(text, errors, encoding): encode for a registered codec, whose errors name it;
// `errors` may be None, as for CPython's codecs.
PyObject* Converter_encode_as(ConverterObject* self, PyObject* const* args, Py_ssize_t nargs) {
  if (nargs != 3) {
    PyErr_SetString(PyExc_TypeError, "_encode_as(text, errors, encoding) takes three arguments");
    return nullptr;
  }
  PyObject* text = args[0];
  PyObject* errors = args[1];
  if (!PyUnicode_Check(text)) {
    PyErr_Format(PyExc_TypeError, "encode() argument must be str, not %.100s", Py_TYPE(text)->tp_name);
    return nullptr;
  }
  if (errors != Py_None && !PyUnicode_Check(errors)) {
    PyErr_Format(PyExc_TypeError, "encode() argument 'errors' must be str or None, not %.100s",
                 Py_TYPE(errors)->tp_name);
    return nullptr;
  }
  if (!PyUnicode_Check(args[2])) {
    PyErr_SetString(PyExc_TypeError, "_encode_as() wants the codec's name as a str");
    return nullptr;
  }
  return EncodeWithErrors(self, text, errors, args[2]);
}

// A buffer of this thread's for the UTF-8 of inputs up to kScratchInput bytes, kept from call to
// call: the result is copied from it into a bytes object of the exact size, which costs less than
// a new buffer of the largest size whose pages fault in at every call. Null when out of memory.
char* ThreadScratch() {
  thread_local std::unique_ptr<char[]> scratch;
  if (scratch == nullptr) scratch.reset(new (std::nothrow) char[MaxEncodedSize(UnicodeForm::Utf8, kScratchInput)]);
  return scratch.get();
}

// decode_to_utf8(data, errors="strict"): the library's UTF-8 straight from the bytes; a text
// that holds a lone surrogate is decoded and encoded by Python with `errors`.
PyObject* Converter_decode_to_utf8(ConverterObject* self, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames) {
  PyObject* data = nullptr;
  PyObject* errors = nullptr;
  if (!ParseWithErrors("decode_to_utf8", "data", args, nargs, kwnames, data, errors)) return nullptr;
  if (self->path == Py_None) return RaiseNotReady();
  Py_buffer view;
  if (PyObject_GetBuffer(data, &view, PyBUF_SIMPLE) != 0) return nullptr;
  const auto length = static_cast<std::size_t>(view.len);
  const auto* bytes = static_cast<const std::uint8_t*>(view.buf);
  PyObject* result = nullptr;
  std::size_t size = kFailed;
  if (char* scratch = length <= kScratchInput ? ThreadScratch() : nullptr; scratch != nullptr) {
    size = EncodeUnicode(self->converter, nullptr, true, UnicodeForm::Utf8, bytes, length, scratch);
    if (size != kFailed) result = PyBytes_FromStringAndSize(scratch, static_cast<Py_ssize_t>(size));
  } else {
    result = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(MaxEncodedSize(UnicodeForm::Utf8, length)));
    if (result != nullptr) {
      GilRelease release(view.len >= kReleaseGilAt);
      size = EncodeUnicode(self->converter, nullptr, true, UnicodeForm::Utf8, bytes, length, PyBytes_AS_STRING(result));
    }
    if (result != nullptr && size != kFailed && _PyBytes_Resize(&result, static_cast<Py_ssize_t>(size)) != 0) {
      result = nullptr;
    }
  }
  PyBuffer_Release(&view);
  if (size != kFailed || (result == nullptr && PyErr_Occurred())) return result;
  Py_XDECREF(result);
  PyObject* text = Converter_decode(self, data);
  if (text == nullptr) return nullptr;
  result = PyUnicode_AsEncodedString(text, "utf-8", errors != nullptr ? PyUnicode_AsUTF8(errors) : "strict");
  Py_DECREF(text);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Attributes

PyObject* Converter_table(ConverterObject* self, void*) {
  char16_t table[256];
  if (!v6_converter_table(self->converter, table)) return RaiseNotReady();
  PyObject* units = PyTuple_New(256);
  if (units == nullptr) return nullptr;
  for (Py_ssize_t i = 0; i < 256; ++i) {
    PyObject* unit = PyLong_FromLong(table[i]);
    if (unit == nullptr) {
      Py_DECREF(units);
      return nullptr;
    }
    PyTuple_SET_ITEM(units, i, unit);
  }
  return units;
}

PyObject* Converter_skipped_line_count(ConverterObject* self, void*) {
  return PyLong_FromUnsignedLongLong(v6_converter_skipped_line_count(self->converter));
}

PyObject* Converter_first_skipped_line(ConverterObject* self, void*) {
  const std::uint64_t line = v6_converter_first_skipped_line(self->converter);
  if (line == 0) Py_RETURN_NONE;
  return PyLong_FromUnsignedLongLong(line);
}

PyObject* Converter_codepage(ConverterObject* self, void*) {
  if (self->path == Py_None) Py_RETURN_NONE;
  return PyLong_FromLong(self->codepage);
}

PyMethodDef converterMethods[] = {
    {"decode", reinterpret_cast<PyCFunction>(Converter_decode), METH_O,
     "decode($self, data, /)\n--\n\nConverts any bytes-like object: one character per byte, except that two bytes whose\n"
     "code units form a surrogate pair give one character; a lone surrogate stays a lone\n"
     "surrogate code point."},
    {"decode_to_utf8", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Converter_decode_to_utf8)),
     METH_FASTCALL | METH_KEYWORDS,
     "decode_to_utf8($self, /, data, errors='strict')\n--\n\ndecode(data).encode(\"utf-8\", errors), but straight from the bytes,\n"
     "without a str in between. Only a lone surrogate (which a mapping file may give) needs\n"
     "`errors`: UTF-8 cannot hold it, and \"strict\" raises UnicodeEncodeError as str.encode would."},
    {"encode", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Converter_encode)),
     METH_FASTCALL | METH_KEYWORDS,
     "encode($self, /, text, errors='strict')\n--\n\nstr to Version 6 bytes, one per UTF-16 code unit. \"strict\" raises\n"
     "UnicodeEncodeError spanning the first run of characters without a byte; \"replace\" writes the\n"
     "code page's default character; any other error handler of the codecs machinery works as\n"
     "usual, given each such run once."},
    {"_decode_piece", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Converter_decode_piece)),
     METH_FASTCALL,
     "_decode_piece($self, held, data, final, /)\n--\n\ndecode for the next piece of a stream that holds `held`\n"
     "(b\"\" or one byte) from the piece before: (str, the byte held now)."},
    {"_encode_piece_into", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Converter_encode_piece_into)),
     METH_FASTCALL,
     "_encode_piece_into($self, held, data, out, form, final, /)\n--\n\nThe next piece of a stream in UTF-8 (form 0),\n"
     "UTF-16LE (1) or UTF-16BE (2) written into the buffer `out`: (size, the byte held now); size is\n"
     "None when UTF-8 cannot hold the text (a lone surrogate)."},
    {"_encode_as", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Converter_encode_as)), METH_FASTCALL,
     "_encode_as($self, text, errors, encoding, /)\n--\n\nencode(text, errors) for the codec `encoding`, which its\n"
     "UnicodeEncodeError names; `errors` may be None (\"strict\")."},
    {nullptr, nullptr, 0, nullptr},
};

PyMemberDef converterMembers[] = {
    {"path", T_OBJECT, offsetof(ConverterObject, path), READONLY, "the Version 6 folder, as given (str or bytes)"},
    {"language", T_OBJECT, offsetof(ConverterObject, language), READONLY, "the language code"},
    {nullptr, 0, 0, 0, nullptr},
};

PyGetSetDef converterGetSets[] = {
    {"table", reinterpret_cast<getter>(Converter_table), nullptr,
     "the 256 code units that bytes 0-255 convert to, as a tuple of int", nullptr},
    {"codepage", reinterpret_cast<getter>(Converter_codepage), nullptr, "the code page number", nullptr},
    {"skipped_line_count", reinterpret_cast<getter>(Converter_skipped_line_count), nullptr,
     "how many mapping file lines init skipped: lines with text but no complete pair of numbers", nullptr},
    {"first_skipped_line", reinterpret_cast<getter>(Converter_first_skipped_line), nullptr,
     "the number (from 1) of the first skipped mapping file line; None when none was skipped", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyTypeObject converterType = {PyVarObject_HEAD_INIT(nullptr, 0)};

PyObject* LiveCount(PyObject*, PyObject*) { return PyLong_FromSize_t(liveConverters.load()); }

PyObject* CodePages(PyObject*, PyObject*) {
  PyObject* pages = PyList_New(0);
  if (pages == nullptr) return nullptr;
  v6_code_page page{};
  for (std::size_t index = 0; v6_code_page_at(index, &page) != 0; ++index) {
    PyObject* entry = Py_BuildValue("(is)", static_cast<int>(page.number), page.names);
    if (entry == nullptr || PyList_Append(pages, entry) < 0) {
      Py_XDECREF(entry);
      Py_DECREF(pages);
      return nullptr;
    }
    Py_DECREF(entry);
  }
  Py_SETREF(pages, PyList_AsTuple(pages));
  return pages;
}

PyObject* CodePageFromName(PyObject*, PyObject* name) {
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(name, &size);
  if (utf8 == nullptr) {
    // A str with a lone surrogate has no UTF-8 form, and so is no name either.
    if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return nullptr;
    PyErr_Clear();
    Py_RETURN_NONE;
  }
  std::int64_t number = 0;
  if (v6_code_page_from_name(utf8, static_cast<std::size_t>(size), &number) == 0) Py_RETURN_NONE;
  return PyLong_FromLongLong(number);
}

// ---------------------------------------------------------------------------------------------
// Detection

// _detect(data, codepages, languages): the library's answer as (outcome, [(code page, confidence,
// language), ...]), best first. `codepages` is a tuple of int or None, `languages` the codes
// separated by commas or None; the package checks both before.
PyObject* Detect(PyObject*, PyObject* args) {
  PyObject* data = nullptr;
  PyObject* codePageTuple = nullptr;
  const char* languages = nullptr;
  if (!PyArg_ParseTuple(args, "OO!z:_detect", &data, &PyTuple_Type, &codePageTuple, &languages)) return nullptr;
  std::vector<std::int32_t> codePages(static_cast<std::size_t>(PyTuple_GET_SIZE(codePageTuple)));
  for (std::size_t i = 0; i < codePages.size(); ++i) {
    const long page = PyLong_AsLong(PyTuple_GET_ITEM(codePageTuple, static_cast<Py_ssize_t>(i)));
    if (page == -1 && PyErr_Occurred()) return nullptr;
    codePages[i] = static_cast<std::int32_t>(std::clamp<long>(page, INT32_MIN, INT32_MAX));
  }
  Py_buffer view;
  if (PyObject_GetBuffer(data, &view, PyBUF_SIMPLE) != 0) return nullptr;
  // Room for every candidate in the usual case; asked again with more when there are more.
  std::vector<v6_detected_code_page> results(128);
  std::size_t count = 0;
  v6_detection_outcome outcome;
  for (;;) {
    GilRelease release(view.len >= kReleaseGilAt);
    outcome = v6_detect_code_page(static_cast<const std::uint8_t*>(view.buf), static_cast<std::size_t>(view.len),
                                  codePages.data(), codePages.size(), languages, results.data(), results.size(),
                                  &count);
    if (outcome != V6_DETECTED || count <= results.size()) break;
    results.resize(count);
  }
  PyBuffer_Release(&view);
  if (outcome == V6_DETECTION_INVALID_ARGUMENT) {
    PyErr_SetString(PyExc_ValueError, "an unsupported code page or an unknown language");
    return nullptr;
  }
  if (outcome == V6_DETECTION_OUT_OF_MEMORY) return PyErr_NoMemory();
  if (outcome != V6_DETECTED) count = 0;
  PyObject* candidates = PyList_New(static_cast<Py_ssize_t>(count));
  if (candidates == nullptr) return nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    PyObject* candidate = Py_BuildValue("(ids)", static_cast<int>(results[i].code_page), results[i].confidence,
                                        results[i].language);
    if (candidate == nullptr) {
      Py_DECREF(candidates);
      return nullptr;
    }
    PyList_SET_ITEM(candidates, static_cast<Py_ssize_t>(i), candidate);
  }
  return Py_BuildValue("(iN)", static_cast<int>(outcome), candidates);
}

PyObject* DetectionLanguages(PyObject*, PyObject*) { return PyUnicode_FromString(v6_detection_languages()); }

PyMethodDef moduleMethods[] = {
    {"_live_count", LiveCount, METH_NOARGS, "how many library converters this module holds"},
    {"_code_pages", CodePages, METH_NOARGS, "the supported code pages: ((number, 'name,name,...'), ...)"},
    {"_code_page_from_name", CodePageFromName, METH_O,
     "the code page number a str gives, as the library reads code page names; None when it names none"},
    {"_detect", Detect, METH_VARARGS, "the code pages some bytes are most likely written in, best first"},
    {"_detection_languages", DetectionLanguages, METH_NOARGS, "the languages detection knows, separated by commas"},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef moduleDefinition = {PyModuleDef_HEAD_INIT, "version6._version6",
                                "The converter type, over the version6 library's C interface.", -1, moduleMethods};

}  // namespace

PyMODINIT_FUNC PyInit__version6(void) {
  converterType.tp_name = "version6._version6.Converter";
  converterType.tp_basicsize = sizeof(ConverterObject);
  converterType.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
  converterType.tp_doc = "Converter(path, language, codepage)\n--\n\nThe library's converter, initialised.";
  converterType.tp_new = Converter_new;
  converterType.tp_init = reinterpret_cast<initproc>(Converter_init);
  converterType.tp_dealloc = reinterpret_cast<destructor>(Converter_dealloc);
  converterType.tp_methods = converterMethods;
  converterType.tp_members = converterMembers;
  converterType.tp_getset = converterGetSets;
  if (PyType_Ready(&converterType) < 0) return nullptr;

  ownCodecName = PyUnicode_InternFromString("version6");
  if (ownCodecName == nullptr) return nullptr;
  PyObject* errors = PyImport_ImportModule("version6._errors");
  if (errors == nullptr) return nullptr;
  initErrorType = PyObject_GetAttrString(errors, "InitError");
  Py_DECREF(errors);
  if (initErrorType == nullptr) return nullptr;

  PyObject* module = PyModule_Create(&moduleDefinition);
  if (module == nullptr) return nullptr;
  Py_INCREF(&converterType);
  if (PyModule_AddObject(module, "Converter", reinterpret_cast<PyObject*>(&converterType)) < 0) {
    Py_DECREF(&converterType);
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}
