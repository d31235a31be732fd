// The C interface: thin wrappers over the native converter that turn every C++ exception into a
// failure result.
#include "velmo/version6/version6.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "converter/ByteToCodePoints.h"
#include "converter/CVersion6ToWideCharConverter.h"
#include "converter/Latin1ToBytes.h"
#include "converter/PieceEnd.h"
#include "converter/kernels/ConversionKernel.h"
#include "velmo/version6/InitReport.h"
#include "velmo/version6/ReverseStats.h"

struct v6_converter {
  // The converter and its tables, held once an init has succeeded; null until then.
  std::unique_ptr<Velmo::Version6::CVersion6ToWideCharConverter> native;
  // The last init's outcome; a code of V6_INIT_OK and empty strings when it succeeded.
  v6_init_error errorCode = V6_INIT_OK;
  std::string error;
  std::string errorFile;
  std::uint64_t errorLine = 0;
  // The mapping file lines the last successful init skipped: how many, and the first.
  std::uint64_t skippedLineCount = 0;
  std::uint64_t firstSkippedLine = 0;
  // Built with `native`: the code point conversion over its kernel table, and the way back from
  // Latin-1.
  Velmo::Version6::ByteToCodePoints codePoints;
  Velmo::Version6::Latin1ToBytes latin1Back;
};

namespace {

using Velmo::Version6::ByteToCodePoints;
using Velmo::Version6::ByteToUtf8;
using Velmo::Version6::CVersion6ToWideCharConverter;
using Velmo::Version6::InitError;
using Velmo::Version6::InitReport;
using Velmo::Version6::Latin1ToBytes;
using Velmo::Version6::ReverseStats;

// InitError takes its values from v6_init_error.
v6_init_error ToCode(InitError error) { return static_cast<v6_init_error>(error); }

constexpr std::size_t kFailed = SIZE_MAX;

// The converter of a handle that an init has made ready; null otherwise.
const CVersion6ToWideCharConverter* ReadyConverter(const v6_converter* c) noexcept {
  return c != nullptr ? c->native.get() : nullptr;
}

// Conversion of a ready converter into the caller's memory, with the C interface's contract: the
// size the whole result needs, written only when it fits (for UTF-8, kFailed on a lone
// surrogate).
std::size_t ConvertToUtf16(const CVersion6ToWideCharConverter& native, std::span<const std::uint8_t> source,
                           std::span<char16_t> out) noexcept {
  // One code unit per byte: a buffer that is too small needs no conversion to learn the size.
  if (out.size() >= source.size()) native.Convert(source.data(), source.size(), out.data());
  return source.size();
}

std::size_t ConvertToUtf8(const CVersion6ToWideCharConverter& native, std::span<const std::uint8_t> source,
                          std::span<char> out) noexcept {
  static_assert(ByteToUtf8::kFailed == kFailed);
  return native.ConvertToUtf8(source.data(), source.size(), out.data(), out.size());
}

// The way back; `stats` is set only with the result.
std::size_t ConvertToVersion6(const CVersion6ToWideCharConverter& native, std::u16string_view source,
                              std::span<std::uint8_t> out, v6_reverse_stats* stats) noexcept {
  // One byte per code unit: a buffer that is too small needs no conversion to learn the size.
  if (out.size() < source.size()) return source.size();
  ReverseStats reverseStats;
  native.ConvertToVersion6(source.data(), source.size(), out.data(), &reverseStats);
  if (stats != nullptr) *stats = {reverseStats.unrepresentable, reverseStats.firstUnrepresentable};
  return source.size();
}

// The way back from Latin-1, with the same contract.
std::size_t ConvertLatin1ToVersion6(const Latin1ToBytes& latin1Back, std::span<const std::uint8_t> source,
                                    std::span<std::uint8_t> out, v6_reverse_stats* stats) noexcept {
  if (!latin1Back.IsReady()) return kFailed;
  if (out.size() < source.size()) return source.size();
  const ReverseStats reverseStats = latin1Back.Convert(source.data(), source.size(), out.data());
  if (stats != nullptr) *stats = {reverseStats.unrepresentable, reverseStats.firstUnrepresentable};
  return source.size();
}

// The code points of the conversion (see v6_converter_convert_code_points).
std::size_t ConvertToCodePoints(const ByteToCodePoints& codePoints, std::span<const std::uint8_t> source, void* out,
                                std::size_t outUnits, std::size_t unitSize, std::uint32_t* maxCodePoint) noexcept {
  // Checked first: a size query without a maximum makes no pass that could see it.
  if ((unitSize != 1 && unitSize != 2 && unitSize != 4) || !codePoints.IsReady()) return kFailed;
  // One byte per code point with room for every byte and the largest asked for: one pass writes
  // the bytes and finds it, where each byte is one code point.
  if (unitSize == 1 && out != nullptr && outUnits >= source.size() && maxCodePoint != nullptr &&
      !codePoints.FormsSurrogatePairs()) {
    *maxCodePoint = codePoints.NarrowWithMax(source.data(), source.size(), static_cast<std::uint8_t*>(out));
    return *maxCodePoint < 0x100 ? source.size() : kFailed;
  }
  // There are never more code points than bytes, and as many without pairs; a first pass counts
  // them when that is not enough to decide or to answer a size query, and finds the largest when
  // it is asked for.
  ByteToCodePoints::Summary summary{source.size(), 0};
  if (maxCodePoint != nullptr ||
      (codePoints.FormsSurrogatePairs() && (out == nullptr || outUnits < source.size()))) {
    summary = codePoints.Summarize(source.data(), source.size());
    if (maxCodePoint != nullptr) *maxCodePoint = summary.max;
  }
  if (out == nullptr || summary.count > outUnits) return summary.count;
  return codePoints.Write(source.data(), source.size(), out, outUnits, unitSize);
}

// Called inside a catch block: what the exception being handled says.
const char* CurrentExceptionMessage() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unexpected failure";
  }
}

// Records the outcome of an init for v6_converter_error and its companions.
void RecordOutcome(v6_converter& c, v6_init_error code, const char* message, const std::string& file,
                   std::uint64_t line) noexcept {
  c.errorCode = code;
  c.errorLine = line;
  try {
    c.error = message;
    c.errorFile = file;
  } catch (...) {
    c.error.clear();
    c.errorFile.clear();
  }
}

// The way back for code points below 256 of a ready converter: each one's byte, asked of the
// way back from UTF-16.
Latin1ToBytes Latin1BackOf(const CVersion6ToWideCharConverter& native) noexcept {
  std::array<std::uint8_t, 256> bytes{};
  std::array<bool, 256> missing{};
  for (char16_t c = 0; c < 256; ++c) {
    ReverseStats stats;
    native.ConvertToVersion6(&c, 1, &bytes[c], &stats);
    missing[c] = stats.unrepresentable != 0;
  }
  return Latin1ToBytes(bytes, missing, Velmo::Version6::Kernels::SelectedKernel());
}

// Records a failed init's report.
void RecordFailure(v6_converter& c, const InitReport& report) {
  RecordOutcome(c, ToCode(report.error), report.Message().c_str(), report.mappingFile, report.line);
}

// Init for a C caller, with UTF-8 or UTF-16 names: refused while the handle holds a converter
// (which stays, with its skipped lines); otherwise a new converter, kept only when its Init
// succeeds. An exception must not cross into C: it becomes a failure that leaves nothing behind.
template <typename Name>
int InitForC(v6_converter* c, Name pathToVersion6, Name languageIsoCode, std::int32_t codepage) noexcept {
  if (c == nullptr) return 0;
  try {
    InitReport report;
    if (c->native) {
      report.error = InitError::AlreadyInitialized;
      report.codePage = codepage;
      RecordFailure(*c, report);
      return 0;
    }
    c->skippedLineCount = 0;
    c->firstSkippedLine = 0;
    auto native = std::make_unique<CVersion6ToWideCharConverter>();
    if (!native->Init(pathToVersion6, languageIsoCode, codepage, &report)) {
      RecordFailure(*c, report);
      return 0;
    }
    c->codePoints = ByteToCodePoints(native->OemToWideCharKernelTable(), Velmo::Version6::Kernels::SelectedKernel());
    c->latin1Back = Latin1BackOf(*native);
    c->native = std::move(native);
    c->skippedLineCount = report.skippedLineCount;
    c->firstSkippedLine = report.skippedLines.empty() ? 0 : report.skippedLines.front();
    RecordOutcome(*c, V6_INIT_OK, "", std::string(), 0);
    return 1;
  } catch (...) {
    RecordOutcome(*c, V6_INIT_UNEXPECTED_FAILURE, CurrentExceptionMessage(), std::string(), 0);
    return 0;
  }
}

template <typename Unit>
std::span<Unit> Span(Unit* data, std::size_t size) noexcept {
  return data != nullptr ? std::span<Unit>(data, size) : std::span<Unit>();
}

// Converts a stream's next piece for a C caller: each of its parts whole by
// `convertWhole(part, write, at, room)`, which has the whole conversions' contract (the size the
// part's result needs; kFailed) and, when `write`, writes it at unit `at` of the caller's `out`
// only when it fits in `room`. The rest is written after the start, whose size is asked first;
// nothing is written unless both fit, and only then does the state move past the piece.
template <typename ConvertWhole>
std::size_t ConvertStreamPiece(const CVersion6ToWideCharConverter& native, v6_stream* stream, const std::uint8_t* src,
                               std::size_t len, int final, bool hasOut, std::size_t room,
                               ConvertWhole convertWhole) noexcept {
  if (stream == nullptr) return kFailed;
  const auto unitOf = [&native](std::uint8_t byte) {
    char16_t unit = 0;
    native.Convert(&byte, 1, &unit);
    return unit;
  };
  const Velmo::Version6::PieceSplit split =
      Velmo::Version6::SplitPiece(stream->holds_byte != 0, stream->held_byte, Span(src, len), final != 0, unitOf);
  const std::span<const std::uint8_t> start(split.start.data(), split.startLength);
  const std::size_t startSize = convertWhole(start, false, 0, 0);
  if (startSize == kFailed) return kFailed;
  const bool restWrites = hasOut && startSize <= room;
  const std::size_t rest = convertWhole(split.rest, restWrites, startSize, restWrites ? room - startSize : 0);
  if (rest == kFailed) return kFailed;
  if (restWrites && rest <= room - startSize) {
    // The start fits as well; it fails only where a code point is too wide for its unit.
    if (convertWhole(start, true, 0, startSize) == kFailed) return kFailed;
    *stream = {split.heldByte, static_cast<std::uint8_t>(split.holdsByte ? 1 : 0)};
  }
  return startSize + rest;
}

}  // namespace

extern "C" {

v6_converter* v6_converter_new(void) {
  try {
    return new v6_converter();
  } catch (...) {
    return nullptr;
  }
}

void v6_converter_free(v6_converter* c) { delete c; }

int v6_converter_init(v6_converter* c, const char* path_utf8, const char* language_utf8, int32_t codepage) {
  return InitForC(c, std::string_view(path_utf8 != nullptr ? path_utf8 : ""),
                  std::string_view(language_utf8 != nullptr ? language_utf8 : ""), codepage);
}

int v6_converter_init_utf16(v6_converter* c, const char16_t* path, const char16_t* language, int32_t codepage) {
  return InitForC(c, path, language, codepage);
}

const char* v6_converter_error(const v6_converter* c) { return c != nullptr ? c->error.c_str() : ""; }

v6_init_error v6_converter_error_code(const v6_converter* c) { return c != nullptr ? c->errorCode : V6_INIT_OK; }

const char* v6_converter_error_file(const v6_converter* c) { return c != nullptr ? c->errorFile.c_str() : ""; }

uint64_t v6_converter_error_line(const v6_converter* c) { return c != nullptr ? c->errorLine : 0; }

uint64_t v6_converter_skipped_line_count(const v6_converter* c) { return c != nullptr ? c->skippedLineCount : 0; }

uint64_t v6_converter_first_skipped_line(const v6_converter* c) { return c != nullptr ? c->firstSkippedLine : 0; }

int v6_converter_table(const v6_converter* c, char16_t table[256]) {
  const CVersion6ToWideCharConverter* native = ReadyConverter(c);
  if (native == nullptr || table == nullptr) return 0;
  std::copy(native->OemToWideCharTable().begin(), native->OemToWideCharTable().end(), table);
  return 1;
}

size_t v6_converter_convert_utf16(const v6_converter* c, const uint8_t* src, size_t len, char16_t* out,
                                  size_t out_units) {
  const CVersion6ToWideCharConverter* native = ReadyConverter(c);
  return native != nullptr ? ConvertToUtf16(*native, Span(src, len), Span(out, out_units)) : kFailed;
}

size_t v6_converter_convert_utf8(const v6_converter* c, const uint8_t* src, size_t len, char* out,
                                 size_t out_bytes) {
  const CVersion6ToWideCharConverter* native = ReadyConverter(c);
  return native != nullptr ? ConvertToUtf8(*native, Span(src, len), Span(out, out_bytes)) : kFailed;
}

size_t v6_converter_convert_code_points(const v6_converter* c, const uint8_t* src, size_t len, void* out,
                                        size_t out_units, size_t unit_size, uint32_t* max_code_point) {
  if (ReadyConverter(c) == nullptr) return kFailed;
  return ConvertToCodePoints(c->codePoints, Span(src, len), out, out_units, unit_size, max_code_point);
}

size_t v6_stream_convert_utf16(const v6_converter* c, v6_stream* stream, const uint8_t* src, size_t len, int final,
                               char16_t* out, size_t out_units) {
  const CVersion6ToWideCharConverter* native = ReadyConverter(c);
  if (native == nullptr) return kFailed;
  return ConvertStreamPiece(*native, stream, src, len, final, out != nullptr, out_units,
                            [&](std::span<const std::uint8_t> part, bool write, std::size_t at, std::size_t room) {
                              return ConvertToUtf16(*native, part, Span(write ? out + at : nullptr, room));
                            });
}

size_t v6_stream_convert_utf8(const v6_converter* c, v6_stream* stream, const uint8_t* src, size_t len, int final,
                              char* out, size_t out_bytes) {
  const CVersion6ToWideCharConverter* native = ReadyConverter(c);
  if (native == nullptr) return kFailed;
  return ConvertStreamPiece(*native, stream, src, len, final, out != nullptr, out_bytes,
                            [&](std::span<const std::uint8_t> part, bool write, std::size_t at, std::size_t room) {
                              return ConvertToUtf8(*native, part, Span(write ? out + at : nullptr, room));
                            });
}

size_t v6_stream_convert_code_points(const v6_converter* c, v6_stream* stream, const uint8_t* src, size_t len,
                                     int final, void* out, size_t out_units, size_t unit_size,
                                     uint32_t* max_code_point) {
  const CVersion6ToWideCharConverter* native = ReadyConverter(c);
  if (native == nullptr) return kFailed;
  if (max_code_point != nullptr) *max_code_point = 0;
  return ConvertStreamPiece(*native, stream, src, len, final, out != nullptr, out_units,
                            [&](std::span<const std::uint8_t> part, bool write, std::size_t at, std::size_t room) {
                              void* to = write ? static_cast<char*>(out) + at * unit_size : nullptr;
                              std::uint32_t partMax = 0;
                              const std::size_t count = ConvertToCodePoints(c->codePoints, part, to, room, unit_size,
                                                                            max_code_point != nullptr ? &partMax : nullptr);
                              if (max_code_point != nullptr) *max_code_point = std::max(*max_code_point, partMax);
                              return count;
                            });
}

size_t v6_converter_convert_to_version6(const v6_converter* c, const char16_t* src, size_t len, uint8_t* out,
                                        size_t out_bytes, v6_reverse_stats* stats) {
  const CVersion6ToWideCharConverter* native = ReadyConverter(c);
  if (native == nullptr) return kFailed;
  const std::u16string_view source = src != nullptr ? std::u16string_view(src, len) : std::u16string_view();
  return ConvertToVersion6(*native, source, Span(out, out_bytes), stats);
}

size_t v6_converter_convert_latin1_to_version6(const v6_converter* c, const uint8_t* src, size_t len, uint8_t* out,
                                               size_t out_bytes, v6_reverse_stats* stats) {
  if (ReadyConverter(c) == nullptr) return kFailed;
  return ConvertLatin1ToVersion6(c->latin1Back, Span(src, len), Span(out, out_bytes), stats);
}

}  // extern "C"
