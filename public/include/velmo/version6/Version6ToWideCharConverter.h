#pragma once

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
  // after Dispose, `converted` is left as it was.
  bool Convert(std::span<const std::uint8_t> source, std::u16string& converted) const;
  bool Convert(const std::uint8_t* source, std::size_t length, std::u16string& converted) const;

  // The way back: one byte per UTF-16 code unit, through the table that Init built for this
  // direction. A code unit with no byte that converts back to it (see ReverseStats) becomes the
  // code page's default character and is counted in `stats`. False when Init has not
  // succeeded; `converted` and `stats` are then left as they were.
  bool ConvertToVersion6(std::u16string_view source, std::string& converted, ReverseStats* stats = nullptr) const;

  // The 256 byte -> code unit entries as Convert uses them (code page, corrected by the mapping
  // file). False, with `byteToCodeUnit` left as it was, when Init has not succeeded.
  bool GetByteToCodeUnitTable(std::array<char16_t, 256>& byteToCodeUnit) const;

  // Releases the converter; the object can be initialised again. Harmless when repeated.
  void Dispose();

  // The outcome of the most recent Init: the error, the mapping file, the skipped lines.
  const InitReport& LastInitReport() const noexcept { return lastInitReport; }

 protected:
  // Override to release resources of a derived class; call the base version too.
  virtual void Dispose(bool disposing);

 private:
  void Release() noexcept;

  std::unique_ptr<CVersion6ToWideCharConverter> nativeConverter;
  InitReport lastInitReport;
};

}  // namespace Velmo::Version6
