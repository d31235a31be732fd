#pragma once

#include "velmo/version6/RequiresCpp20.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "velmo/version6/Export.h"
#include "velmo/version6/InitReport.h"
#include "velmo/version6/ReverseStats.h"

namespace Velmo::Version6 {

class CVersion6ToWideCharConverter;

// Converts text stored by Version 6 (one byte per character, in a single-byte code page
// corrected by the installation's mapping file) into UTF-16.
//
// Lifecycle: Init once; then Convert as often as needed, from any number of threads at once;
// Dispose (or destruction) releases the tables. A failed Init leaves nothing behind, so Init
// may be tried again; Init on an object that holds a converter returns false.
class VELMO_VERSION6_API Version6ToWideCharConverter {
 public:
  Version6ToWideCharConverter() noexcept;
  virtual ~Version6ToWideCharConverter();
  Version6ToWideCharConverter(const Version6ToWideCharConverter&) = delete;
  Version6ToWideCharConverter& operator=(const Version6ToWideCharConverter&) = delete;

  // Seeds the tables from code page `oemCodepage` and applies
  // <pathToVersion6>\FONTS\V6DataToWideChar_<languageIsoCode>.ASC (backslashes are path
  // separators; names are matched without regard to case when the exact path does not exist).
  // Null pointers count as empty strings. LastInitReport() tells why Init returned false.
  bool Init(const char16_t* pathToVersion6, const char16_t* languageIsoCode, std::int32_t oemCodepage);
  // The same with UTF-8 arguments; false when either is not valid UTF-8 or holds a NUL.
  bool Init(std::string_view pathToVersion6, std::string_view languageIsoCode, std::int32_t oemCodepage);

  // One UTF-16 code unit per byte, so `converted` has the length of `source`. A null or empty
  // source gives true and an empty string. False when Init has not succeeded: before Init or
  // after Dispose, `converted` is left as it was. Reuses `converted`'s capacity when it is large
  // enough.
  bool Convert(std::span<const std::uint8_t> source, std::u16string& converted) const;
  bool Convert(const std::uint8_t* source, std::size_t length, std::u16string& converted) const;

  // The same into a buffer the caller provides: writes exactly source.size() code units to the
  // start of `converted`. False, writing nothing, when Init has not succeeded or when
  // `converted` is smaller than `source`.
  bool Convert(std::span<const std::uint8_t> source, std::span<char16_t> converted) const;

  // What ConvertToUtf8 returns when it cannot convert: Init has not succeeded, or a code unit
  // of the result is a lone surrogate, which UTF-8 cannot represent.
  static constexpr std::size_t kConversionFailed = SIZE_MAX;
  // A UTF-8 buffer of this many bytes per source byte always holds the whole result.
  static constexpr std::size_t kMaxUtf8BytesPerByte = 3;

  // The result of Convert as UTF-8, made straight from the bytes: equal to the UTF-8 form of
  // the UTF-16 result, where two bytes whose code units form a surrogate pair give that pair's
  // 4-byte sequence. Reuses `converted`'s capacity. False, with `converted` empty, when Init
  // has not succeeded or the result holds a lone surrogate.
  bool ConvertToUtf8(std::span<const std::uint8_t> source, std::string& converted) const;
  // The same into a buffer: returns the number of bytes the whole result needs, and writes it
  // to the start of `converted` only when it fits (nothing is written otherwise). Returns
  // kConversionFailed when Init has not succeeded or the result holds a lone surrogate; the
  // buffer's content is unspecified then. A buffer of kMaxUtf8BytesPerByte * source.size()
  // bytes always fits and needs only one pass over the source.
  std::size_t ConvertToUtf8(std::span<const std::uint8_t> source, std::span<char> converted) const;

  // The four conversions above for bytes as C++ usually holds them (a std::string read from a
  // file, a string literal): each char is taken as the byte it holds.
  bool Convert(std::string_view source, std::u16string& converted) const {
    return Convert(AsBytes(source), converted);
  }
  bool Convert(std::string_view source, std::span<char16_t> converted) const {
    return Convert(AsBytes(source), converted);
  }
  bool ConvertToUtf8(std::string_view source, std::string& converted) const {
    return ConvertToUtf8(AsBytes(source), converted);
  }
  std::size_t ConvertToUtf8(std::string_view source, std::span<char> converted) const {
    return ConvertToUtf8(AsBytes(source), converted);
  }

  // The way back: one byte per UTF-16 code unit, through the table that Init built for this
  // direction. A code unit with no byte that converts back to it (see ReverseStats) becomes the
  // code page's default character and is counted in `stats`. False when Init has not
  // succeeded; `converted` and `stats` are then left as they were.
  bool ConvertToVersion6(std::u16string_view source, std::string& converted, ReverseStats* stats = nullptr) const;
  // The same into a buffer the caller provides: writes exactly source.size() bytes to the start
  // of `converted`. False, writing nothing, when Init has not succeeded or when `converted` is
  // smaller than `source`; `stats` is then left as it was.
  bool ConvertToVersion6(std::u16string_view source, std::span<std::uint8_t> converted,
                         ReverseStats* stats = nullptr) const;

  // The 256 byte -> code unit entries as Convert uses them (code page, corrected by the mapping
  // file). False, with `byteToCodeUnit` left as it was, when Init has not succeeded.
  bool GetByteToCodeUnitTable(std::array<char16_t, 256>& byteToCodeUnit) const;

  // Releases the converter; the object can be initialised again. Harmless when repeated.
  void Dispose();

  // The outcome of the most recent Init: the error, the mapping file, the skipped lines.
  const InitReport& LastInitReport() const noexcept { return lastInitReport; }

 protected:
  // Releases the converter. `disposing` is true when Dispose() calls it and false when the
  // destructor does; the converter is released alike either way. Override to release resources
  // of a derived class, and call the base version too (from a derived destructor with false).
  virtual void Dispose(bool disposing);

 private:
  static std::span<const std::uint8_t> AsBytes(std::string_view text) noexcept {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
  }

  std::unique_ptr<CVersion6ToWideCharConverter> nativeConverter;
  InitReport lastInitReport;
};

}  // namespace Velmo::Version6
