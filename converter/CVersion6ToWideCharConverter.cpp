#include "converter/CVersion6ToWideCharConverter.h"

#include <algorithm>
#include <climits>
#include <numeric>
#include <string>
#include <string_view>

#include "codepage/CodePageServices.h"
#include "velmo/version6/CodePages.h"
#include "velmo/version6/MappingFile.h"
#include "velmo/version6/Unicode.h"

namespace Velmo::Version6 {
namespace {

constexpr std::uint32_t kMaxByte = 0xFF;
constexpr std::uint32_t kMaxCodeUnit = 0xFFFF;

}  // namespace

// Allocated with the ordinary operator new, like any object of the library.
static_assert(alignof(CVersion6ToWideCharConverter) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

CVersion6ToWideCharConverter::CVersion6ToWideCharConverter() noexcept
    : m_nOemCP(0), m_bInitialized(false), defaultChar_(0), convertKernel_(nullptr) {}

bool CVersion6ToWideCharConverter::WideCharToOem(const char16_t* psWideChar, std::string& psOem) const {
  return WideCharToOem(std::u16string_view(psWideChar), psOem);
}

bool CVersion6ToWideCharConverter::WideCharToOem(std::u16string_view psWideChar, std::string& psOem) const {
  bool usedDefaultChar = false;  // required by the service's contract; not looked at
  // The text and its NUL (which follows a view made of a NUL-terminated string), counted once
  // here rather than by each of the two calls.
  const int count = psWideChar.size() < INT_MAX ? static_cast<int>(psWideChar.size() + 1) : 0;
  const int size = CodePage::WideCharToMultiByte(m_nOemCP, CodePage::WC_NO_BEST_FIT_CHARS, psWideChar.data(), count,
                                                 nullptr, 0, nullptr, &usedDefaultChar);
  psOem.assign(static_cast<std::size_t>(size), '\0');
  return size > 0 && CodePage::WideCharToMultiByte(m_nOemCP, CodePage::WC_NO_BEST_FIT_CHARS, psWideChar.data(), count,
                                                   psOem.data(), size, nullptr, &usedDefaultChar) != 0;
}

bool CVersion6ToWideCharConverter::OemToWideChar(const char* psOem, std::u16string& psWideChar) const {
  const int size = CodePage::MultiByteToWideChar(m_nOemCP, 0, psOem, -1, nullptr, 0);
  psWideChar.assign(static_cast<std::size_t>(size), u'\0');
  return size > 0 && CodePage::MultiByteToWideChar(m_nOemCP, 0, psOem, -1, psWideChar.data(), size) != 0;
}

bool CVersion6ToWideCharConverter::SeedTables() {
  // Every code unit 1..65535 through the code page in one call; entry 0 stays 0. The string is
  // the same for every converter: built once.
  static const std::u16string kEveryCodeUnit = [] {
    std::u16string units(kMaxCodeUnit, u'\0');
    std::iota(units.begin(), units.end(), u'\1');
    return units;
  }();
  std::string oem;
  if (!WideCharToOem(std::u16string_view(kEveryCodeUnit), oem) || oem.size() < kMaxCodeUnit) return false;
  m_WideCharToOem.fill(0);
  std::copy_n(oem.begin(), kMaxCodeUnit, m_WideCharToOem.begin() + 1);

  // Every byte 1..255 the other way, again in one call.
  std::u16string wide;
  oem.assign(kMaxByte, '\0');
  std::iota(oem.begin(), oem.end(), '\1');
  if (!OemToWideChar(oem.c_str(), wide) || wide.size() < kMaxByte) return false;
  m_OemToWideChar.fill(0);
  std::copy_n(wide.begin(), kMaxByte, m_OemToWideChar.begin() + 1);

  const CodePageInfo* codePage = FindCodePage(m_nOemCP);
  if (codePage == nullptr) return false;
  defaultChar_ = codePage->defaultChar;
  return true;
}

bool CVersion6ToWideCharConverter::ApplyMappingFile(const char16_t* pszPathToVersion6,
                                                    const char16_t* pszLanguageIsoCode, InitReport& report) {
  MappingFileReader reader;
  if (!reader.OpenForLanguage(pszPathToVersion6, pszLanguageIsoCode, report)) return false;

  for (MappingLine line; reader.Next(line);) {
    switch (EffectOf(line)) {
      case MappingLineEffect::None:
        break;
      case MappingLineEffect::Skipped:
        report.AddSkippedLine(line.number);
        break;
      case MappingLineEffect::OutOfRange:
        report.error = InitError::ValueOutOfRange;
        report.line = line.number;
        report.detail = DescribeEffect(line);
        return false;
      case MappingLineEffect::Applied:
        m_OemToWideChar[line.byteValue.Value()] = static_cast<char16_t>(line.codeUnit.Value());
        m_WideCharToOem[line.codeUnit.Value()] = static_cast<std::uint8_t>(line.byteValue.Value());
        break;
    }
  }
  return !reader.ReadFailed(report);
}

bool CVersion6ToWideCharConverter::Init(const char16_t* pszPathToVersion6, const char16_t* pszLanguageIsoCode,
                                        std::int32_t OemCP, InitReport* report) {
  InitReport localReport;
  InitReport& result = report != nullptr ? *report : localReport;
  result = InitReport{};
  result.codePage = OemCP;

  m_nOemCP = OemCP;
  if (!SeedTables()) {
    result.error = InitError::UnsupportedCodePage;
    return false;
  }
  if (!ApplyMappingFile(pszPathToVersion6 != nullptr ? pszPathToVersion6 : u"",
                        pszLanguageIsoCode != nullptr ? pszLanguageIsoCode : u"", result)) {
    return false;
  }
  const Kernels::KernelInfo& kernel = Kernels::SelectedKernel();
  convertKernel_ = kernel.convert;
  kernelTable_ = Kernels::MakeKernelTable(m_OemToWideChar);
  byteToUtf8_ = ByteToUtf8(m_OemToWideChar, kernel.encodeUtf8);
  m_bInitialized = true;
  return true;
}

bool CVersion6ToWideCharConverter::Init(std::string_view pathToVersion6, std::string_view languageIsoCode,
                                        std::int32_t OemCP, InitReport* report) {
  std::u16string path;
  std::u16string language;
  if (AppendUtf8AsUtf16(pathToVersion6, path) && AppendUtf8AsUtf16(languageIsoCode, language) &&
      path.find(u'\0') == std::u16string::npos && language.find(u'\0') == std::u16string::npos) {
    return Init(path.c_str(), language.c_str(), OemCP, report);
  }
  if (report != nullptr) {
    *report = InitReport{};
    report->error = InitError::InvalidArgument;
    report->codePage = OemCP;
    report->detail = "the path or language code is not valid UTF-8 or holds a NUL";
  }
  return false;
}

bool CVersion6ToWideCharConverter::Convert(const std::uint8_t* source, std::size_t length,
                                           std::u16string& converted) const {
  if (!m_bInitialized || source == nullptr || length == 0) {
    converted.clear();
    return m_bInitialized;
  }
  // Every unit gets overwritten, so filling the string first would be wasted work (a whole
  // extra pass over memory for large inputs). C++23's resize_and_overwrite skips it. Without
  // it (libstdc++ 12 in C++20 mode has neither it nor an extension), a string that is already
  // long enough is shortened, which fills nothing; a shorter one gets its capacity reserved and
  // is appended to in chunks converted into a small buffer that stays in the first-level cache.
#if defined(__cpp_lib_string_resize_and_overwrite)
  converted.resize_and_overwrite(length, [&](char16_t* out, std::size_t) {
    convertKernel_(kernelTable_, source, length, out);
    return length;
  });
#else
  if (converted.size() >= length) {
    converted.resize(length);
    convertKernel_(kernelTable_, source, length, converted.data());
    return true;
  }
  converted.clear();
  converted.reserve(length);
  constexpr std::size_t kChunk = 2048;
  char16_t chunk[kChunk];
  for (std::size_t done = 0; done < length; done += kChunk) {
    const std::size_t count = std::min(kChunk, length - done);
    convertKernel_(kernelTable_, source + done, count, chunk);
    converted.append(chunk, count);
  }
#endif
  return true;
}

std::size_t CVersion6ToWideCharConverter::ConvertToUtf8(const std::uint8_t* source, std::size_t length, char* out,
                                                        std::size_t capacity) const noexcept {
  if (!m_bInitialized) return ByteToUtf8::kFailed;
  if (length == 0) return 0;
  // With room for the longest possible result, one pass does; otherwise measure first, so that
  // nothing is written unless all of it fits.
  if (capacity / ByteToUtf8::kMaxBytesPerByte >= length) return byteToUtf8_.Encode(source, length, out, capacity);
  const std::size_t needed = byteToUtf8_.Measure(source, length);
  if (needed != ByteToUtf8::kFailed && needed <= capacity) byteToUtf8_.Encode(source, length, out, capacity);
  return needed;
}

bool CVersion6ToWideCharConverter::ConvertToUtf8(const std::uint8_t* source, std::size_t length,
                                                 std::string& converted) const {
  converted.clear();
  if (!m_bInitialized || source == nullptr || length == 0) return m_bInitialized;
  // At least one byte per byte: reserved at once, so that plain text needs no reallocation.
  converted.reserve(length);
  if (!byteToUtf8_.Append(source, length, converted)) {
    converted.clear();
    return false;
  }
  return true;
}

bool CVersion6ToWideCharConverter::ConvertToVersion6(const char16_t* source, std::size_t length,
                                                     std::string& converted, ReverseStats* stats) const {
  converted.clear();
  if (stats != nullptr) *stats = {};
  if (!m_bInitialized) return false;
  if (source == nullptr || length == 0) return true;
  converted.resize(length);
  return ConvertToVersion6(source, length, reinterpret_cast<std::uint8_t*>(converted.data()), stats);
}

bool CVersion6ToWideCharConverter::ConvertToVersion6(const char16_t* source, std::size_t length, std::uint8_t* out,
                                                     ReverseStats* stats) const noexcept {
  if (!m_bInitialized) return false;
  ReverseStats counted;
  for (std::size_t i = 0; i < length; ++i) {
    const char16_t unit = source[i];
    std::uint8_t byte = m_WideCharToOem[unit];
    if (m_OemToWideChar[byte] != unit) {
      if (counted.unrepresentable++ == 0) counted.firstUnrepresentable = i;
      byte = defaultChar_;
    }
    out[i] = byte;
  }
  if (stats != nullptr) *stats = counted;
  return true;
}

}  // namespace Velmo::Version6
