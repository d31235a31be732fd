// The C interface: thin wrappers over Version6ToWideCharConverter that turn every C++
// exception into a failure result.
#include "velmo/version6/version6.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "velmo/version6/ReverseStats.h"
#include "velmo/version6/Version6ToWideCharConverter.h"

struct v6_converter {
  Velmo::Version6::Version6ToWideCharConverter converter;
  std::string error;  // the last init's message; "" when it succeeded
};

namespace {

using Velmo::Version6::Version6ToWideCharConverter;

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
  std::string converted;
  Velmo::Version6::ReverseStats reverseStats;
  if (!converter.ConvertToVersion6(source, converted, &reverseStats)) return kFailed;
  if (converted.size() > out.size()) return converted.size();
  std::copy(converted.begin(), converted.end(), out.begin());
  if (stats != nullptr) *stats = {reverseStats.unrepresentable, reverseStats.firstUnrepresentable};
  return converted.size();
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

void SetError(v6_converter& c, const char* message) noexcept {
  try {
    c.error = message;
  } catch (...) {
    c.error.clear();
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
  if (c == nullptr) return 0;
  const bool wasReady = IsReady(c->converter);
  bool ready = false;
  try {
    ready = c->converter.Init(std::string_view(path_utf8 != nullptr ? path_utf8 : ""),
                              std::string_view(language_utf8 != nullptr ? language_utf8 : ""), codepage);
  } catch (...) {
    // Drop what the failed Init may have left behind, so that init can be tried again.
    if (!wasReady) c->converter.Dispose();
    SetError(*c, CurrentExceptionMessage());
    return 0;
  }
  try {
    c->error = ready ? std::string() : c->converter.LastInitReport().Message();
  } catch (...) {
    SetError(*c, "out of memory");
  }
  return ready ? 1 : 0;
}

const char* v6_converter_error(const v6_converter* c) { return c != nullptr ? c->error.c_str() : ""; }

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

size_t v6_converter_convert_to_version6(const v6_converter* c, const char16_t* src, size_t len, uint8_t* out,
                                        size_t out_bytes, v6_reverse_stats* stats) {
  return ConvertForC(c, [&](const Version6ToWideCharConverter& converter) {
    const std::u16string_view source = src != nullptr ? std::u16string_view(src, len) : std::u16string_view();
    return ConvertToVersion6(converter, source, Span(out, out_bytes), stats);
  });
}

}  // extern "C"
