// The C interface: thin wrappers over Version6ToWideCharConverter that turn every C++
// exception into a failure result.
#include "velmo/version6/version6.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "converter/ByteToCodePoints.h"
#include "converter/Latin1ToBytes.h"
#include "velmo/version6/ReverseStats.h"
#include "velmo/version6/StreamConverter.h"
#include "velmo/version6/Version6ToWideCharConverter.h"

struct v6_converter {
  Velmo::Version6::Version6ToWideCharConverter converter;
  // The last init's outcome; a code of V6_INIT_OK and empty strings when it succeeded.
  v6_init_error errorCode = V6_INIT_OK;
  std::string error;
  std::string errorFile;
  std::uint64_t errorLine = 0;
  // The mapping file lines the last successful init skipped: how many, and the first.
  std::uint64_t skippedLineCount = 0;
  std::uint64_t firstSkippedLine = 0;
  // The code point conversion and the way back from Latin-1, built by a successful init.
  Velmo::Version6::ByteToCodePoints codePoints;
  Velmo::Version6::Latin1ToBytes latin1Back;
};

namespace {

using Velmo::Version6::ByteToCodePoints;
using Velmo::Version6::InitError;
using Velmo::Version6::Latin1ToBytes;
using Velmo::Version6::ReverseStats;
using Velmo::Version6::Version6ToWideCharConverter;

std::atomic<std::size_t> liveConverters{0};

v6_init_error ToCode(InitError error) {
  switch (error) {
    case InitError::None: return V6_INIT_OK;
    case InitError::AlreadyInitialized: return V6_INIT_ALREADY_INITIALIZED;
    case InitError::InvalidArgument: return V6_INIT_INVALID_ARGUMENT;
    case InitError::UnsupportedCodePage: return V6_INIT_UNSUPPORTED_CODE_PAGE;
    case InitError::UnsafeLanguageCode: return V6_INIT_UNSAFE_LANGUAGE_CODE;
    case InitError::FileNotFound: return V6_INIT_FILE_NOT_FOUND;
    case InitError::AmbiguousFileName: return V6_INIT_AMBIGUOUS_FILE_NAME;
    case InitError::NotARegularFile: return V6_INIT_NOT_A_REGULAR_FILE;
    case InitError::CannotOpen: return V6_INIT_CANNOT_OPEN;
    case InitError::ReadFailed: return V6_INIT_READ_FAILED;
    case InitError::ValueOutOfRange: return V6_INIT_VALUE_OUT_OF_RANGE;
  }
  return V6_INIT_UNEXPECTED_FAILURE;
}

constexpr std::size_t kFailed = SIZE_MAX;

bool IsReady(const Version6ToWideCharConverter& converter) {
  std::u16string nothing;
  return converter.Convert(nullptr, 0, nothing);
}

// Conversion into the caller's memory, with the C interface's contract: the size the whole
// result needs, written only when it fits; kFailed when the converter is not ready (and, for
// UTF-8, on a lone surrogate).
std::size_t ConvertToUtf16(const Version6ToWideCharConverter& converter, std::span<const std::uint8_t> source,
                           std::span<char16_t> out) {
  // One code unit per byte; the class writes nothing into a buffer that is too small.
  if (out.size() < source.size()) return IsReady(converter) ? source.size() : kFailed;
  return converter.Convert(source, out) ? source.size() : kFailed;
}

std::size_t ConvertToUtf8(const Version6ToWideCharConverter& converter, std::span<const std::uint8_t> source,
                          std::span<char> out) {
  static_assert(Version6ToWideCharConverter::kConversionFailed == kFailed);
  return converter.ConvertToUtf8(source, out);
}

// The way back; `stats` is set only with the result.
std::size_t ConvertToVersion6(const Version6ToWideCharConverter& converter, std::u16string_view source,
                              std::span<std::uint8_t> out, v6_reverse_stats* stats) {
  // One byte per code unit: a buffer that is too small needs no conversion to learn the size.
  if (out.size() < source.size()) return IsReady(converter) ? source.size() : kFailed;
  ReverseStats reverseStats;
  if (!converter.ConvertToVersion6(source, out, &reverseStats)) return kFailed;
  if (stats != nullptr) *stats = {reverseStats.unrepresentable, reverseStats.firstUnrepresentable};
  return source.size();
}

// The way back from Latin-1, with the same contract.
std::size_t ConvertLatin1ToVersion6(const Latin1ToBytes& latin1Back, std::span<const std::uint8_t> source,
                                    std::span<std::uint8_t> out, v6_reverse_stats* stats) {
  if (!latin1Back.IsReady()) return kFailed;
  if (out.size() < source.size()) return source.size();
  const ReverseStats reverseStats = latin1Back.Convert(source.data(), source.size(), out.data());
  if (stats != nullptr) *stats = {reverseStats.unrepresentable, reverseStats.firstUnrepresentable};
  return source.size();
}

// The code points of the conversion (see v6_converter_convert_code_points).
std::size_t ConvertToCodePoints(const ByteToCodePoints& codePoints, std::span<const std::uint8_t> source, void* out,
                                std::size_t outUnits, std::size_t unitSize, std::uint32_t* maxCodePoint) {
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

// The code point conversion of a ready converter, with the kernel its conversions use.
ByteToCodePoints CodePointsOf(const Version6ToWideCharConverter& converter) {
  std::array<char16_t, 256> table;
  converter.GetByteToCodeUnitTable(table);
  return ByteToCodePoints(table, Velmo::Version6::Kernels::SelectedKernel());
}

// The way back for code points below 256 of a ready converter: each one's byte, asked of the
// way back from UTF-16.
Latin1ToBytes Latin1BackOf(const Version6ToWideCharConverter& converter) {
  std::array<std::uint8_t, 256> bytes{};
  std::array<bool, 256> missing{};
  for (char16_t c = 0; c < 256; ++c) {
    ReverseStats stats;
    converter.ConvertToVersion6(std::u16string_view(&c, 1), std::span<std::uint8_t>(&bytes[c], 1), &stats);
    missing[c] = stats.unrepresentable != 0;
  }
  return Latin1ToBytes(bytes, missing, Velmo::Version6::Kernels::SelectedKernel());
}

// Runs `init` on the converter for a C caller and records its outcome. An exception must not
// cross into C: it becomes a failure, and whatever the failed Init left behind is dropped, so
// that init can be tried again.
template <typename Init>
int InitForC(v6_converter* c, Init init) noexcept {
  if (c == nullptr) return 0;
  const bool wasReady = IsReady(c->converter);
  try {
    const bool ready = init(c->converter);
    if (ready && !wasReady) {
      c->codePoints = CodePointsOf(c->converter);
      c->latin1Back = Latin1BackOf(c->converter);
    }
    const auto& report = c->converter.LastInitReport();
    RecordOutcome(*c, ready ? V6_INIT_OK : ToCode(report.error), ready ? "" : report.Message().c_str(),
                  ready ? std::string() : report.mappingFile, ready ? 0 : report.line);
    // A refused second init keeps the first one's table, and so its skipped lines.
    if (!wasReady) {
      c->skippedLineCount = ready ? report.skippedLineCount : 0;
      c->firstSkippedLine = ready && !report.skippedLines.empty() ? report.skippedLines.front() : 0;
    }
    return ready ? 1 : 0;
  } catch (...) {
    if (!wasReady) {
      c->converter.Dispose();
      c->codePoints = {};
      c->latin1Back = {};
    }
    RecordOutcome(*c, V6_INIT_UNEXPECTED_FAILURE, CurrentExceptionMessage(), std::string(), 0);
    return 0;
  }
}

template <typename Unit>
std::span<Unit> Span(Unit* data, std::size_t size) {
  return data != nullptr ? std::span<Unit>(data, size) : std::span<Unit>();
}

// Runs `conversion` on the converter for a C caller: kFailed for a null converter, and for an
// exception, which must not cross into C.
template <typename Conversion>
std::size_t ConvertForC(const v6_converter* c, Conversion conversion) noexcept {
  if (c == nullptr) return kFailed;
  try {
    return conversion(c->converter);
  } catch (...) {
    return kFailed;
  }
}

// Converts a stream's next piece for a C caller: each of its parts whole by
// `convertWhole(part, write, at, room)`, which has the whole conversions' contract (the size the
// part's result needs; kFailed) and, when `write`, writes it at unit `at` of the caller's `out`
// only when it fits in `room`. The rest is written after the start, whose size is asked first;
// nothing is written unless both fit, and only then does the state move past the piece.
template <typename ConvertWhole>
std::size_t ConvertStreamPiece(const v6_converter* c, v6_stream* stream, const std::uint8_t* src, std::size_t len,
                               int final, bool hasOut, std::size_t room, ConvertWhole convertWhole) noexcept {
  if (c == nullptr || stream == nullptr) return kFailed;
  try {
    Velmo::Version6::StreamConverter streamConverter(c->converter, {stream->held_byte, stream->holds_byte != 0});
    const auto parts = streamConverter.Next(Span(src, len), final != 0);
    const std::size_t start = convertWhole(parts.Start(), false, 0, 0);
    if (start == kFailed) return kFailed;
    const bool restWrites = hasOut && start <= room;
    const std::size_t rest = convertWhole(parts.Rest(), restWrites, start, restWrites ? room - start : 0);
    if (rest == kFailed) return kFailed;
    if (restWrites && rest <= room - start) {
      // The start fits as well; it fails only where a code point is too wide for its unit.
      if (convertWhole(parts.Start(), true, 0, start) == kFailed) return kFailed;
      streamConverter.MoveOn(parts);
      const Velmo::Version6::StreamState next = streamConverter.State();
      *stream = {next.heldByte, static_cast<std::uint8_t>(next.holdsByte ? 1 : 0)};
    }
    return start + rest;
  } catch (...) {
    return kFailed;
  }
}

}  // namespace

extern "C" {

v6_converter* v6_converter_new(void) {
  try {
    v6_converter* c = new v6_converter();
    ++liveConverters;
    return c;
  } catch (...) {
    return nullptr;
  }
}

void v6_converter_free(v6_converter* c) {
  if (c == nullptr) return;
  delete c;
  --liveConverters;
}

size_t v6_converter_live_count(void) { return liveConverters.load(); }

int v6_converter_init(v6_converter* c, const char* path_utf8, const char* language_utf8, int32_t codepage) {
  return InitForC(c, [&](Version6ToWideCharConverter& converter) {
    return converter.Init(std::string_view(path_utf8 != nullptr ? path_utf8 : ""),
                          std::string_view(language_utf8 != nullptr ? language_utf8 : ""), codepage);
  });
}

int v6_converter_init_utf16(v6_converter* c, const char16_t* path, const char16_t* language, int32_t codepage) {
  return InitForC(c, [&](Version6ToWideCharConverter& converter) { return converter.Init(path, language, codepage); });
}

const char* v6_converter_error(const v6_converter* c) { return c != nullptr ? c->error.c_str() : ""; }

v6_init_error v6_converter_error_code(const v6_converter* c) { return c != nullptr ? c->errorCode : V6_INIT_OK; }

const char* v6_converter_error_file(const v6_converter* c) { return c != nullptr ? c->errorFile.c_str() : ""; }

uint64_t v6_converter_error_line(const v6_converter* c) { return c != nullptr ? c->errorLine : 0; }

uint64_t v6_converter_skipped_line_count(const v6_converter* c) { return c != nullptr ? c->skippedLineCount : 0; }

uint64_t v6_converter_first_skipped_line(const v6_converter* c) { return c != nullptr ? c->firstSkippedLine : 0; }

int v6_converter_table(const v6_converter* c, char16_t table[256]) {
  if (c == nullptr || table == nullptr) return 0;
  std::array<char16_t, 256> entries;
  if (!c->converter.GetByteToCodeUnitTable(entries)) return 0;
  std::copy(entries.begin(), entries.end(), table);
  return 1;
}

size_t v6_converter_convert_utf16(const v6_converter* c, const uint8_t* src, size_t len, char16_t* out,
                                  size_t out_units) {
  return ConvertForC(c, [&](const Version6ToWideCharConverter& converter) {
    return ConvertToUtf16(converter, Span(src, len), Span(out, out_units));
  });
}

size_t v6_converter_convert_utf8(const v6_converter* c, const uint8_t* src, size_t len, char* out,
                                 size_t out_bytes) {
  return ConvertForC(c, [&](const Version6ToWideCharConverter& converter) {
    return ConvertToUtf8(converter, Span(src, len), Span(out, out_bytes));
  });
}

size_t v6_converter_convert_code_points(const v6_converter* c, const uint8_t* src, size_t len, void* out,
                                        size_t out_units, size_t unit_size, uint32_t* max_code_point) {
  return ConvertForC(c, [&](const Version6ToWideCharConverter&) {
    return ConvertToCodePoints(c->codePoints, Span(src, len), out, out_units, unit_size, max_code_point);
  });
}

size_t v6_stream_convert_utf16(const v6_converter* c, v6_stream* stream, const uint8_t* src, size_t len, int final,
                               char16_t* out, size_t out_units) {
  return ConvertStreamPiece(c, stream, src, len, final, out != nullptr, out_units,
                            [&](std::span<const std::uint8_t> part, bool write, std::size_t at, std::size_t room) {
                              return ConvertToUtf16(c->converter, part, Span(write ? out + at : nullptr, room));
                            });
}

size_t v6_stream_convert_utf8(const v6_converter* c, v6_stream* stream, const uint8_t* src, size_t len, int final,
                              char* out, size_t out_bytes) {
  return ConvertStreamPiece(c, stream, src, len, final, out != nullptr, out_bytes,
                            [&](std::span<const std::uint8_t> part, bool write, std::size_t at, std::size_t room) {
                              return ConvertToUtf8(c->converter, part, Span(write ? out + at : nullptr, room));
                            });
}

size_t v6_stream_convert_code_points(const v6_converter* c, v6_stream* stream, const uint8_t* src, size_t len,
                                     int final, void* out, size_t out_units, size_t unit_size,
                                     uint32_t* max_code_point) {
  if (max_code_point != nullptr) *max_code_point = 0;
  return ConvertStreamPiece(c, stream, src, len, final, out != nullptr, out_units,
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
  return ConvertForC(c, [&](const Version6ToWideCharConverter& converter) {
    const std::u16string_view source = src != nullptr ? std::u16string_view(src, len) : std::u16string_view();
    return ConvertToVersion6(converter, source, Span(out, out_bytes), stats);
  });
}

size_t v6_converter_convert_latin1_to_version6(const v6_converter* c, const uint8_t* src, size_t len, uint8_t* out,
                                               size_t out_bytes, v6_reverse_stats* stats) {
  return ConvertForC(c, [&](const Version6ToWideCharConverter&) {
    return ConvertLatin1ToVersion6(c->latin1Back, Span(src, len), Span(out, out_bytes), stats);
  });
}

}  // extern "C"
