// The way back from UTF-16 to Version 6 bytes, and read access to the conversion table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "ExpectedWayBack.h"
#include "TestSupport.h"
#include "converter/CVersion6ToWideCharConverter.h"
#include "converter/Latin1ToBytes.h"
#include "converter/kernels/ConversionKernel.h"
#include "velmo/version6/CodePages.h"
#include "velmo/version6/Version6ToWideCharConverter.h"

namespace Velmo::Version6 {
namespace {

using Testing::AllBytes;
using Testing::Version6Folder;

std::string Bytes(std::initializer_list<unsigned> values) {
  std::string bytes;
  for (const unsigned value : values) bytes += static_cast<char>(value);
  return bytes;
}

// A converter initialised from a mapping file written for the test.
class ReadyConverter {
 public:
  ReadyConverter(std::string_view mapping, std::int32_t codePage) {
    folder_.WriteMapping("xx", mapping);
    EXPECT_TRUE(converter_.Init(folder_.Path().string(), "xx", codePage)) << converter_.LastInitReport().Message();
  }
  const Version6ToWideCharConverter& operator*() const { return converter_; }
  const Version6ToWideCharConverter* operator->() const { return &converter_; }

 private:
  Version6Folder folder_;
  Version6ToWideCharConverter converter_;
};

TEST(ConvertToVersion6, FailsAndLeavesTheResultAloneBeforeInitAndAfterDispose) {
  Version6ToWideCharConverter converter;
  std::string converted = "kept";
  ReverseStats stats{7, 3};
  std::array<std::uint8_t, 3> buffer{7, 7, 7};
  const std::array<std::uint8_t, 3> untouched = buffer;
  EXPECT_FALSE(converter.ConvertToVersion6(u"abc", converted, &stats));
  EXPECT_FALSE(converter.ConvertToVersion6(u"abc", std::span(buffer), &stats));
  EXPECT_EQ(converted, "kept");
  EXPECT_EQ(buffer, untouched);
  EXPECT_EQ(stats.unrepresentable, 7u);

  Version6Folder folder;
  folder.WriteMapping("de", "");
  ASSERT_TRUE(converter.Init(folder.Path().string(), "de", 850));
  EXPECT_FALSE(converter.ConvertToVersion6(u"abcd", std::span(buffer), &stats)) << "a buffer too small";
  EXPECT_EQ(buffer, untouched);
  EXPECT_EQ(stats.unrepresentable, 7u);
  converter.Dispose();
  EXPECT_FALSE(converter.ConvertToVersion6(u"abc", converted, &stats));
  EXPECT_FALSE(converter.ConvertToVersion6(u"abc", std::span(buffer), &stats));
  EXPECT_EQ(converted, "kept");
  EXPECT_EQ(buffer, untouched);

  CVersion6ToWideCharConverter native;
  converted = "kept";
  EXPECT_FALSE(native.ConvertToVersion6(u"abc", 3, converted, &stats));
  EXPECT_EQ(converted, "");
  EXPECT_EQ(stats.unrepresentable, 0u);
}

TEST(ConvertToVersion6, EmptyOrNullSourceGivesAnEmptyResult) {
  const ReadyConverter converter("", 850);
  std::string converted = "old";
  ReverseStats stats{5, 5};
  EXPECT_TRUE(converter->ConvertToVersion6(u"", converted, &stats));
  EXPECT_EQ(converted, "");
  EXPECT_EQ(stats.unrepresentable, 0u);

  CVersion6ToWideCharConverter native;
  Version6Folder folder;
  folder.WriteMapping("de", "");
  ASSERT_TRUE(native.Init(folder.Path16().c_str(), u"de", 850));
  converted = "old";
  EXPECT_TRUE(native.ConvertToVersion6(nullptr, 4, converted, nullptr));
  EXPECT_EQ(converted, "");
}

// With no mapping lines, every byte of every page comes back as itself, except where the page
// gives two bytes the same code unit: then both come back as the byte the page states for it, else
// the lower one.
TEST(ConvertToVersion6, RoundTripsEveryCodePageWhereItsTableAllows) {
  const auto allBytes = AllBytes();
  for (const CodePageInfo& page : SupportedCodePages()) {
    SCOPED_TRACE(page.number);
    const ReadyConverter converter("", page.number);
    std::u16string wide;
    ASSERT_TRUE(converter->Convert(allBytes, wide));
    std::string back;
    ReverseStats stats;
    ASSERT_TRUE(converter->ConvertToVersion6(wide, back, &stats));
    EXPECT_EQ(stats.unrepresentable, 0u);
    const auto wayBack = Testing::ExpectedWayBack(page);
    ASSERT_EQ(back.size(), 256u);
    for (unsigned byte = 0; byte < 256; ++byte) {
      EXPECT_EQ(static_cast<unsigned char>(back[byte]), wayBack[page.byteToCodeUnit[byte]]) << "byte " << byte;
    }
  }
}

struct ReverseCase {
  const char* name;
  const char* mapping;
  std::int32_t codePage;
  std::u16string source;
  std::string expected;
  std::size_t unrepresentable;
  std::size_t firstUnrepresentable;
};

void PrintTo(const ReverseCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class ConvertToVersion6Cases : public testing::TestWithParam<ReverseCase> {};

TEST_P(ConvertToVersion6Cases, GivesTheTablesBytesAndCountsWhatItCannotRepresent) {
  const ReverseCase& c = GetParam();
  const ReadyConverter converter(c.mapping, c.codePage);
  std::string converted;
  ReverseStats stats;
  ASSERT_TRUE(converter->ConvertToVersion6(c.source, converted, &stats));
  EXPECT_EQ(converted, c.expected);
  EXPECT_EQ(stats.unrepresentable, c.unrepresentable);
  if (c.unrepresentable > 0) {
    EXPECT_EQ(stats.firstUnrepresentable, c.firstUnrepresentable);
  }

  // The stats are optional and change nothing in the result.
  std::string withoutStats;
  ASSERT_TRUE(converter->ConvertToVersion6(c.source, withoutStats));
  EXPECT_EQ(withoutStats, converted);

  // The same into a buffer, which keeps what lies past the result.
  std::string buffer(c.source.size() + 1, '#');
  ReverseStats bufferStats;
  ASSERT_TRUE(converter->ConvertToVersion6(
      c.source, std::span(reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size()), &bufferStats));
  EXPECT_EQ(buffer, c.expected + '#');
  EXPECT_EQ(bufferStats.unrepresentable, c.unrepresentable);
  EXPECT_EQ(bufferStats.firstUnrepresentable, stats.firstUnrepresentable);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConvertToVersion6Cases,
    testing::Values(
        ReverseCase{"CodePageCharacters", "", 850, u"M\u00FCller", Bytes({'M', 0x81, 'l', 'l', 'e', 'r'}), 0, 0},
        ReverseCase{"MissingFromTheCodePage", "", 850, u"a\u4E2Db\u4E2D", "a?b?", 2, 1},
        ReverseCase{"EbcdicDefaultCharacter", "", 37, u"A\u4E2D", Bytes({0xC1, 0x6F}), 1, 1},
        ReverseCase{"MappedByte", "21\t167\n213\t8364\n", 850, u"\u00A7\u20AC", Bytes({0x15, 0xD5}), 0, 0},
        // The mapping file gave byte 0x15 another code unit, so U+0015 has no byte any more.
        ReverseCase{"ByteTakenByTheMappingFile", "21\t167\n", 850, u"x\u0015", "x?", 1, 1},
        // Two bytes share U+00A7: the later line's byte comes back.
        ReverseCase{"SharedCodeUnitTakesTheLaterByte", "21\t167\n22\t167\n", 850, u"\u00A7", Bytes({0x16}), 0, 0},
        // The default character itself stands for another code unit: '?' has no byte, yet
        // becomes the default character all the same.
        ReverseCase{"DefaultCharacterRemapped", "63\t8364\n", 850, u"?\u20AC", "??", 1, 0},
        ReverseCase{"SurrogatesAreCodeUnits", "", 850, u"\U0001F600", "??", 2, 0},
        ReverseCase{"MappedSurrogates", "1\t55357\n2\t56832\n", 1252, u"\U0001F600", Bytes({1, 2}), 0, 0},
        ReverseCase{"NulIsAByte", "", 1252, std::u16string(u"a\0b", 3), std::string("a\0b", 3), 0, 0}),
    [](const testing::TestParamInfo<ReverseCase>& info) { return std::string(info.param.name); });

// The way back from Latin-1 (Python's one-byte strings) through every kernel this CPU supports
// gives what the way back from UTF-16 gives, stats included: on every code page, with a mapping
// file that takes a byte from ASCII, for random characters at every length up to 200 from
// unaligned starts, and for plain text with one character without a byte at each place of the
// last 64 (where a vector kernel's tail lies).
TEST(ConvertToVersion6, Latin1ThroughEveryKernelMatchesUtf16) {
  std::mt19937 random(2601);
  std::vector<std::uint8_t> characters(203);
  for (std::uint8_t& c : characters) c = static_cast<std::uint8_t>(random());
  for (const CodePageInfo& page : SupportedCodePages()) {
    SCOPED_TRACE(page.number);
    const ReadyConverter converter("21\t167\n", page.number);
    std::array<std::uint8_t, 256> bytes{};
    std::array<bool, 256> missing{};
    for (char16_t c = 0; c < 256; ++c) {
      ReverseStats stats;
      ASSERT_TRUE(converter->ConvertToVersion6(std::u16string_view(&c, 1), std::span(&bytes[c], 1), &stats));
      missing[c] = stats.unrepresentable != 0;
    }
    const auto check = [&](const Latin1ToBytes& back, const std::uint8_t* source, std::size_t length) {
      std::string expected;
      ReverseStats expectedStats;
      ASSERT_TRUE(converter->ConvertToVersion6(std::u16string(source, source + length), expected, &expectedStats));
      constexpr std::uint8_t kGuard = 0xA5;
      std::vector<std::uint8_t> out(length + 16, kGuard);
      const ReverseStats stats = back.Convert(source, length, out.data());
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin(),
                             [](char e, std::uint8_t b) { return static_cast<std::uint8_t>(e) == b; }))
          << "length " << length;
      EXPECT_EQ(std::count(out.begin() + static_cast<std::ptrdiff_t>(length), out.end(), kGuard), 16)
          << "wrote past the output, length " << length;
      EXPECT_EQ(stats.unrepresentable, expectedStats.unrepresentable) << "length " << length;
      if (stats.unrepresentable > 0) {
        EXPECT_EQ(stats.firstUnrepresentable, expectedStats.firstUnrepresentable);
      }
    };
    const auto lacking = std::find(missing.begin(), missing.end(), true);
    for (const Kernels::KernelInfo& kernel : Kernels::SupportedKernels()) {
      SCOPED_TRACE(kernel.name);
      const Latin1ToBytes back(bytes, missing, kernel);
      for (std::size_t offset = 0; offset < 4; ++offset) {
        for (std::size_t length = 0; length <= 200; ++length) check(back, characters.data() + offset, length);
      }
      if (lacking == missing.end()) continue;  // every character has a byte on this page
      for (std::size_t at = 100; at < 164; ++at) {
        std::vector<std::uint8_t> plain(164, 'a');
        plain[at] = static_cast<std::uint8_t>(lacking - missing.begin());
        check(back, plain.data(), plain.size());
      }
    }
  }
}

TEST(GetByteToCodeUnitTable, GivesTheCodePageCorrectedByTheMappingFile) {
  const ReadyConverter converter("21\t167\n0\t65\n", 850);
  std::array<char16_t, 256> table{};
  ASSERT_TRUE(converter->GetByteToCodeUnitTable(table));
  std::array<char16_t, 256> expected = FindCodePage(850)->byteToCodeUnit;
  expected[21] = u'\u00A7';
  expected[0] = u'A';
  EXPECT_EQ(table, expected);
}

TEST(GetByteToCodeUnitTable, FailsAndLeavesTheTableAloneWhenNotReady) {
  Version6ToWideCharConverter converter;
  std::array<char16_t, 256> table{};
  table[5] = u'x';
  EXPECT_FALSE(converter.GetByteToCodeUnitTable(table));
  EXPECT_EQ(table[5], u'x');

  Version6Folder folder;
  folder.WriteMapping("de", "");
  ASSERT_TRUE(converter.Init(folder.Path().string(), "de", 850));
  converter.Dispose();
  EXPECT_FALSE(converter.GetByteToCodeUnitTable(table));
  EXPECT_EQ(table[5], u'x');
}

}  // namespace
}  // namespace Velmo::Version6
