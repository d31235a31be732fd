// The public class's lifecycle: one Init per object, Convert, Dispose, and the reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "velmo/version6/Version6ToWideCharConverter.h"

namespace Velmo::Version6 {
namespace {

using Testing::AllBytes;
using Testing::Version6Folder;

class PublicConverter : public testing::Test {
 protected:
  PublicConverter() {
    folder.WriteMapping("de", "21\t167\n");
    folder.WriteMapping("fr", "21\t182\n");
  }
  bool Init(const char16_t* language, std::int32_t codePage = 850) {
    return converter.Init(folder.Path16().c_str(), language, codePage);
  }
  // Converts byte 21, which the German file maps to U+00A7 and the French one to U+00B6.
  std::u16string ConvertMarker() const {
    std::u16string converted = u"untouched";
    const std::uint8_t byte = 21;
    converter.Convert(std::span(&byte, 1), converted);
    return converted;
  }

  Version6Folder folder;
  Version6ToWideCharConverter converter;
};

TEST_F(PublicConverter, EmptyObjectRefusesToConvertAndLeavesTheResultAlone) {
  EXPECT_EQ(ConvertMarker(), u"untouched");
}

TEST_F(PublicConverter, InitThenConvert) {
  ASSERT_TRUE(Init(u"de"));
  EXPECT_EQ(converter.LastInitReport().error, InitError::None);
  EXPECT_EQ(ConvertMarker(), u"\u00a7");
  std::u16string converted;
  const auto bytes = AllBytes();
  ASSERT_TRUE(converter.Convert(bytes.data(), bytes.size(), converted));
  EXPECT_EQ(converted.size(), bytes.size());
  EXPECT_EQ(converted.substr(0x80, 2), u"\u00c7\u00fc");
}

TEST_F(PublicConverter, NullOrEmptySourceOnAReadyObjectGivesTheEmptyString) {
  ASSERT_TRUE(Init(u"de"));
  std::u16string converted = u"previous";
  EXPECT_TRUE(converter.Convert(nullptr, 10, converted));
  EXPECT_EQ(converted, u"");
  converted = u"previous";
  EXPECT_TRUE(converter.Convert(std::span<const std::uint8_t>(), converted));
  EXPECT_EQ(converted, u"");
}

TEST_F(PublicConverter, SecondInitFailsAndTheFirstStaysInForce) {
  ASSERT_TRUE(Init(u"de"));
  EXPECT_FALSE(Init(u"fr"));
  EXPECT_EQ(converter.LastInitReport().error, InitError::AlreadyInitialized);
  EXPECT_EQ(ConvertMarker(), u"\u00a7");
}

TEST_F(PublicConverter, FailedInitLeavesNothingBehindAndCanBeRetried) {
  EXPECT_FALSE(Init(u"it"));
  EXPECT_EQ(converter.LastInitReport().error, InitError::FileNotFound);
  EXPECT_EQ(ConvertMarker(), u"untouched");
  EXPECT_FALSE(Init(u"de", 65001));
  EXPECT_EQ(converter.LastInitReport().error, InitError::UnsupportedCodePage);
  ASSERT_TRUE(Init(u"fr"));
  EXPECT_EQ(ConvertMarker(), u"\u00b6");
}

TEST_F(PublicConverter, DisposeEmptiesTheObjectAndInitWorksAgain) {
  ASSERT_TRUE(Init(u"de"));
  converter.Dispose();
  EXPECT_EQ(ConvertMarker(), u"untouched");
  converter.Dispose();  // harmless when repeated
  ASSERT_TRUE(Init(u"fr"));
  EXPECT_EQ(ConvertMarker(), u"\u00b6");
}

TEST_F(PublicConverter, Utf8ArgumentsReachTheSameFile) {
  Version6Folder unicodeFolder;
  const std::string v6 = unicodeFolder.Path8() + "/Versi\u00f3n 6";
  unicodeFolder.Write(Testing::Utf8Path("Versi\u00f3n 6/FONTS/V6DataToWideChar_de.ASC"), "21\t167\n");
  ASSERT_TRUE(converter.Init(v6, "de", 850)) << converter.LastInitReport().Message();
  EXPECT_EQ(ConvertMarker(), u"\u00a7");
}

TEST_F(PublicConverter, Utf8ArgumentsMustBeValidAndHoldNoNul) {
  const std::string path = folder.Path().string();
  const struct {
    std::string path, language;
  } cases[] = {{path, "d\xFF"}, {path + "\xC3", "de"}, {path, std::string("de\0x", 4)}, {path + std::string("\0", 1), "de"}};
  for (const auto& c : cases) {
    EXPECT_FALSE(converter.Init(c.path, c.language, 850));
    EXPECT_EQ(converter.LastInitReport().error, InitError::InvalidArgument);
  }
  EXPECT_TRUE(converter.Init(path, "de", 850));
}

// Records the `disposing` of each call: true from Dispose(), false from its destructor.
class DerivedConverter : public Version6ToWideCharConverter {
 public:
  explicit DerivedConverter(std::vector<bool>& released) : released_(released) {}
  using Version6ToWideCharConverter::Dispose;
  ~DerivedConverter() override { Dispose(false); }

 protected:
  void Dispose(bool disposing) override {
    released_.push_back(disposing);
    Version6ToWideCharConverter::Dispose(disposing);
  }

 private:
  std::vector<bool>& released_;
};

TEST_F(PublicConverter, DerivedClassesHookIntoDispose) {
  std::vector<bool> released;
  {
    DerivedConverter derived(released);
    ASSERT_TRUE(derived.Init(folder.Path16().c_str(), u"de", 850));
    derived.Dispose();
    EXPECT_EQ(released, std::vector<bool>{true});
    ASSERT_TRUE(derived.Init(folder.Path16().c_str(), u"de", 850));  // released by destruction
  }
  EXPECT_EQ(released, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace Velmo::Version6
