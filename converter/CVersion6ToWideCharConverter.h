#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "converter/ByteToUtf8.h"
#include "converter/kernels/ConversionKernel.h"
#include "velmo/version6/InitReport.h"
#include "velmo/version6/ReverseStats.h"

namespace Velmo::Version6 {

// Turns Version 6 text bytes into UTF-16 through two flat tables, one per direction, seeded
// from a single-byte code page and corrected by the language's mapping file. About 70 KB:
// allocate it on the heap.
class CVersion6ToWideCharConverter {
 public:
  CVersion6ToWideCharConverter() noexcept;
  CVersion6ToWideCharConverter(const CVersion6ToWideCharConverter&) = delete;
  CVersion6ToWideCharConverter& operator=(const CVersion6ToWideCharConverter&) = delete;

  // Seeds both tables from code page `OemCP`, then applies
  // <pszPathToVersion6>\FONTS\V6DataToWideChar_<pszLanguageIsoCode>.ASC line by line.
  // Null strings count as empty. True when the converter is ready; `report`, if given,
  // says why not and which lines were skipped.
  bool Init(const char16_t* pszPathToVersion6, const char16_t* pszLanguageIsoCode, std::int32_t OemCP,
            InitReport* report = nullptr);
  // The same with UTF-8 names; fails with InvalidArgument when either is not valid UTF-8 or
  // holds a NUL.
  bool Init(std::string_view pathToVersion6, std::string_view languageIsoCode, std::int32_t OemCP,
            InitReport* report = nullptr);

  // UTF-16 text (up to its first NUL) to the code page's bytes, never taking a best-fit
  // substitute. `psOem` receives the result including its terminating 0 byte.
  bool WideCharToOem(const char16_t* psWideChar, std::string& psOem) const;
  // The same for text whose code units before the first NUL are known: `psWideChar` holds no NUL.
  bool WideCharToOem(std::u16string_view psWideChar, std::string& psOem) const;

  // Bytes (up to the first 0 byte) to UTF-16. `psWideChar` receives the result including its
  // terminating NUL.
  bool OemToWideChar(const char* psOem, std::u16string& psWideChar) const;

  // One code unit per byte: m_OemToWideChar[b]. False, with `converted` empty, when not ready.
  // A null source counts as empty.
  // Reuses `converted`'s capacity when it is large enough.
  bool Convert(const std::uint8_t* source, std::size_t length, std::u16string& converted) const;

  // The way back, one byte per code unit: m_WideCharToOem[u] when that byte converts back to u,
  // else the code page's default character (see ReverseStats). False, with `converted` empty,
  // when not ready. A null source counts as empty; `stats`, if given, is always assigned.
  bool ConvertToVersion6(const char16_t* source, std::size_t length, std::string& converted,
                         ReverseStats* stats = nullptr) const;
  // The same into out[0, length), which the caller provides; false, writing nothing, when not
  // ready.
  bool ConvertToVersion6(const char16_t* source, std::size_t length, std::uint8_t* out,
                         ReverseStats* stats = nullptr) const noexcept;

  // The same into out[0, length), which the caller provides; false, writing nothing, when not
  // ready. Inline, as short records spend much of their time in calls.
  bool Convert(const std::uint8_t* source, std::size_t length, char16_t* out) const noexcept {
    if (!m_bInitialized) return false;
    if (length > 0) convertKernel_(kernelTable_, source, length, out);
    return true;
  }

  // UTF-8 straight from the bytes (see ByteToUtf8): the length of the result, written to
  // out[0, capacity) only when it fits; ByteToUtf8::kFailed when not ready or on a lone
  // surrogate.
  std::size_t ConvertToUtf8(const std::uint8_t* source, std::size_t length, char* out,
                            std::size_t capacity) const noexcept;
  // The same into a string, reusing its capacity; false, with `converted` empty, on failure.
  bool ConvertToUtf8(const std::uint8_t* source, std::size_t length, std::string& converted) const;

  bool IsInitialized() const noexcept { return m_bInitialized; }
  const std::array<char16_t, 256>& OemToWideCharTable() const noexcept { return m_OemToWideChar; }
  // m_OemToWideChar in the form the kernels read, for conversions built over it (code points).
  const Kernels::KernelTable& OemToWideCharKernelTable() const noexcept { return kernelTable_; }

 private:
  // The tests' view of the fields that no operation shows (the code page, the way back's table
  // as Init left it).
  friend class CVersion6ToWideCharConverterTestPeer;

  bool SeedTables();
  bool ApplyMappingFile(const char16_t* pszPathToVersion6, const char16_t* pszLanguageIsoCode,
                        InitReport& report);

  // The converter's own fields, under the names Version 6 gives them (m_ and a type letter).
  std::int32_t m_nOemCP;
  bool m_bInitialized;
  std::array<std::uint8_t, 65536> m_WideCharToOem;  // code unit -> byte
  std::array<char16_t, 256> m_OemToWideChar;        // byte -> code unit

  // What this library adds, named as in the rest of it.
  std::uint8_t defaultChar_;  // the code page's default character, set with the tables
  // Derived from m_OemToWideChar once it is final, for the fast conversions.
  Kernels::ConversionKernel convertKernel_;
  Kernels::KernelTable kernelTable_;
  ByteToUtf8 byteToUtf8_;
};

}  // namespace Velmo::Version6
