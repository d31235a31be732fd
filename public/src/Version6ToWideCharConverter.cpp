#include "velmo/version6/Version6ToWideCharConverter.h"

#include "converter/CVersion6ToWideCharConverter.h"

namespace Velmo::Version6 {

Version6ToWideCharConverter::Version6ToWideCharConverter() noexcept = default;

Version6ToWideCharConverter::~Version6ToWideCharConverter() { Dispose(false); }

namespace {

// Init for the public object that owns `native`: refused while it holds a converter; otherwise a
// new converter, kept only when its Init succeeds. An exception from the native Init leaves the
// converter in place, not ready, until Dispose.
template <typename Name>
bool InitOwned(std::unique_ptr<CVersion6ToWideCharConverter>& native, InitReport& report, Name pathToVersion6,
               Name languageIsoCode, std::int32_t oemCodepage) {
  if (native) {
    report = InitReport{};
    report.error = InitError::AlreadyInitialized;
    report.codePage = oemCodepage;
    return false;
  }
  native = std::make_unique<CVersion6ToWideCharConverter>();
  if (!native->Init(pathToVersion6, languageIsoCode, oemCodepage, &report)) {
    native.reset();
    return false;
  }
  return true;
}

}  // namespace

bool Version6ToWideCharConverter::Init(const char16_t* pathToVersion6, const char16_t* languageIsoCode,
                                       std::int32_t oemCodepage) {
  return InitOwned(nativeConverter, lastInitReport, pathToVersion6, languageIsoCode, oemCodepage);
}

bool Version6ToWideCharConverter::Init(std::string_view pathToVersion6, std::string_view languageIsoCode,
                                       std::int32_t oemCodepage) {
  return InitOwned(nativeConverter, lastInitReport, pathToVersion6, languageIsoCode, oemCodepage);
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
