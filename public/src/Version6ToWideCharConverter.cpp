#include "velmo/version6/Version6ToWideCharConverter.h"

#include "converter/CVersion6ToWideCharConverter.h"
#include "velmo/version6/Unicode.h"

namespace Velmo::Version6 {

Version6ToWideCharConverter::Version6ToWideCharConverter() noexcept = default;

Version6ToWideCharConverter::~Version6ToWideCharConverter() { Dispose(false); }

bool Version6ToWideCharConverter::Init(const char16_t* pathToVersion6, const char16_t* languageIsoCode,
                                       std::int32_t oemCodepage) {
  if (nativeConverter) {
    lastInitReport = InitReport{};
    lastInitReport.error = InitError::AlreadyInitialized;
    lastInitReport.codePage = oemCodepage;
    return false;
  }
  nativeConverter = std::make_unique<CVersion6ToWideCharConverter>();
  // An exception from the native Init leaves the converter in place, not ready, until Dispose.
  if (!nativeConverter->Init(pathToVersion6, languageIsoCode, oemCodepage, &lastInitReport)) {
    nativeConverter.reset();
    return false;
  }
  return true;
}

bool Version6ToWideCharConverter::Init(std::string_view pathToVersion6, std::string_view languageIsoCode,
                                       std::int32_t oemCodepage) {
  std::u16string path;
  std::u16string language;
  const bool valid = AppendUtf8AsUtf16(pathToVersion6, path) && AppendUtf8AsUtf16(languageIsoCode, language) &&
                     path.find(u'\0') == std::u16string::npos && language.find(u'\0') == std::u16string::npos;
  if (!valid && !nativeConverter) {
    lastInitReport = InitReport{};
    lastInitReport.error = InitError::InvalidArgument;
    lastInitReport.codePage = oemCodepage;
    lastInitReport.detail = "the path or language code is not valid UTF-8 or holds a NUL";
    return false;
  }
  return Init(path.c_str(), language.c_str(), oemCodepage);
}

bool Version6ToWideCharConverter::Convert(std::span<const std::uint8_t> source, std::u16string& converted) const {
  return Convert(source.data(), source.size(), converted);
}

bool Version6ToWideCharConverter::Convert(const std::uint8_t* source, std::size_t length,
                                          std::u16string& converted) const {
  if (!nativeConverter) return false;
  return nativeConverter->Convert(source, length, converted);
}

bool Version6ToWideCharConverter::Convert(std::span<const std::uint8_t> source, std::span<char16_t> converted) const {
  if (!nativeConverter || converted.size() < source.size()) return false;
  return nativeConverter->Convert(source.data(), source.size(), converted.data());
}

bool Version6ToWideCharConverter::ConvertToUtf8(std::span<const std::uint8_t> source, std::string& converted) const {
  if (!nativeConverter) {
    converted.clear();
    return false;
  }
  return nativeConverter->ConvertToUtf8(source.data(), source.size(), converted);
}

std::size_t Version6ToWideCharConverter::ConvertToUtf8(std::span<const std::uint8_t> source,
                                                       std::span<char> converted) const {
  static_assert(kConversionFailed == ByteToUtf8::kFailed && kMaxUtf8BytesPerByte == ByteToUtf8::kMaxBytesPerByte);
  if (!nativeConverter) return kConversionFailed;
  return nativeConverter->ConvertToUtf8(source.data(), source.size(), converted.data(), converted.size());
}

bool Version6ToWideCharConverter::ConvertToVersion6(std::u16string_view source, std::string& converted,
                                                    ReverseStats* stats) const {
  if (!nativeConverter || !nativeConverter->IsInitialized()) return false;
  return nativeConverter->ConvertToVersion6(source.data(), source.size(), converted, stats);
}

bool Version6ToWideCharConverter::ConvertToVersion6(std::u16string_view source, std::span<std::uint8_t> converted,
                                                    ReverseStats* stats) const {
  if (!nativeConverter || !nativeConverter->IsInitialized() || converted.size() < source.size()) return false;
  return nativeConverter->ConvertToVersion6(source.data(), source.size(), converted.data(), stats);
}

bool Version6ToWideCharConverter::GetByteToCodeUnitTable(std::array<char16_t, 256>& byteToCodeUnit) const {
  if (!nativeConverter || !nativeConverter->IsInitialized()) return false;
  byteToCodeUnit = nativeConverter->OemToWideCharTable();
  return true;
}

void Version6ToWideCharConverter::Dispose() { Dispose(true); }

void Version6ToWideCharConverter::Dispose(bool disposing) {
  // Memory that this object alone owns: released alike on both ways out.
  static_cast<void>(disposing);
  nativeConverter.reset();
}

}  // namespace Velmo::Version6
