// The output forms of the public class beyond the UTF-16 string: the caller's buffer, and UTF-8
// into a string or a buffer, checked against the UTF-16 result and an independent encoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "EachKernel.h"
#include "TestSupport.h"
#include "velmo/version6/Unicode.h"
#include "velmo/version6/Version6ToWideCharConverter.h"

namespace Velmo::Version6 {
namespace {

using Testing::AllBytes;
using Testing::Version6Folder;

// Code page 850 with a mapping file that changes a control character, an ASCII letter, a high
// byte, and maps bytes 0xF0 and 0xF1 to the high and low halves of the surrogate pair of U+1F600.
constexpr char kMapping[] =
    "21\t167\r\n"
    "65\t196\r\n"
    "213\t8364\r\n"
    "240\t55357\r\n"
    "241\t56832\r\n";
constexpr std::uint8_t kHighSurrogateByte = 0xF0;
constexpr std::uint8_t kLowSurrogateByte = 0xF1;

class OutputForms : public Testing::EachKernel {
 protected:
  void SetUp() override {
    EachKernel::SetUp();
    if (IsSkipped()) return;
    folder.WriteMapping("de", kMapping);
    ASSERT_TRUE(converter.Init(folder.Path16().c_str(), u"de", 850)) << converter.LastInitReport().Message();
  }

  std::u16string Utf16(const std::vector<std::uint8_t>& bytes) const {
    std::u16string units;
    EXPECT_TRUE(converter.Convert(bytes, units));
    return units;
  }

  // Every UTF-8 form against the UTF-8 transcoding of the UTF-16 result.
  void ExpectUtf8AgreesWithUtf16(const std::vector<std::uint8_t>& bytes) const {
    std::string expected;
    const bool representable = AppendUtf16AsUtf8(Utf16(bytes), expected);

    std::string intoString = "old content";
    EXPECT_EQ(converter.ConvertToUtf8(bytes, intoString), representable);
    EXPECT_EQ(intoString, representable ? expected : "");

    const std::size_t needed = representable ? expected.size() : Version6ToWideCharConverter::kConversionFailed;
    EXPECT_EQ(converter.ConvertToUtf8(bytes, std::span<char>()), needed) << "size query";
    for (const std::size_t room : {expected.size(), bytes.size() * Version6ToWideCharConverter::kMaxUtf8BytesPerByte}) {
      std::vector<char> buffer(room + 8, '#');
      ASSERT_EQ(converter.ConvertToUtf8(bytes, std::span<char>(buffer.data(), room)), needed) << "room " << room;
      if (representable) {
        EXPECT_EQ(std::string(buffer.data(), needed), expected) << "room " << room;
      }
      EXPECT_EQ(std::string(buffer.end() - 8, buffer.end()), "########") << "wrote past the buffer";
    }
    if (representable && !expected.empty()) {
      std::vector<char> tooSmall(expected.size() - 1, '#');
      EXPECT_EQ(converter.ConvertToUtf8(bytes, std::span<char>(tooSmall)), needed);
      EXPECT_EQ(std::string(tooSmall.begin(), tooSmall.end()), std::string(tooSmall.size(), '#'))
          << "wrote although the result does not fit";
    }
  }

  Version6Folder folder;
  Version6ToWideCharConverter converter;
};

TEST_P(OutputForms, BufferFormWritesExactlyTheUtf16Result) {
  const std::vector<std::uint8_t> bytes = AllBytes();
  std::vector<char16_t> buffer(bytes.size() + 2, u'#');
  ASSERT_TRUE(converter.Convert(bytes, std::span<char16_t>(buffer.data(), bytes.size() + 1)));
  EXPECT_EQ(std::u16string(buffer.data(), bytes.size()), Utf16(bytes));
  EXPECT_EQ(buffer[bytes.size()], u'#');
  EXPECT_EQ(buffer[bytes.size() + 1], u'#');
}

TEST_P(OutputForms, BufferTooSmallWritesNothing) {
  const std::vector<std::uint8_t> bytes = AllBytes();
  std::vector<char16_t> buffer(bytes.size() - 1, u'#');
  EXPECT_FALSE(converter.Convert(bytes, std::span<char16_t>(buffer)));
  EXPECT_EQ(std::u16string(buffer.begin(), buffer.end()), std::u16string(buffer.size(), u'#'));
  EXPECT_TRUE(converter.Convert(std::span<const std::uint8_t>(), std::span<char16_t>()));
}

TEST_P(OutputForms, Utf16StringReuseGivesTheSameResult) {
  std::mt19937 random(850);
  std::uniform_int_distribution<int> byte(0, 255);
  // Lengths below and above the string's previous length and capacity, and beyond the chunk
  // used when the string has to grow.
  std::u16string reused;
  for (const std::size_t length : {300, 10, 5000, 4999, 0, 70000, 3}) {
    std::vector<std::uint8_t> bytes(length);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(byte(random));
    ASSERT_TRUE(converter.Convert(bytes, reused));
    std::u16string expected(length, u'\0');
    ASSERT_TRUE(converter.Convert(bytes, std::span<char16_t>(expected)));
    ASSERT_EQ(reused, expected) << "length " << length;
  }
}

struct Utf8Case {
  const char* name;
  std::vector<std::uint8_t> bytes;
  bool representable;
  std::string expected;
};

TEST_P(OutputForms, Utf8HandWrittenCases) {
  const Utf8Case cases[] = {
      {"empty", {}, true, ""},
      {"ascii", {'G', 'r', 'u', 'e', 's', 's', 'e', ' ', 'a', 'u', 's', ' ', 'B', 'e', 'r', 'l', 'i', 'n'}, true,
       "Gruesse aus Berlin"},
      {"umlauts of 850", {'G', 'r', 0x81, 0xE1, 'e'}, true, "Gr\xC3\xBC\xC3\x9F" "e"},
      {"mapped bytes", {21, 'B', 213, 'A'}, true, "\xC2\xA7" "B" "\xE2\x82\xAC" "\xC3\x84"},
      {"byte 0", {'a', 0, 'b'}, true, std::string("a\0b", 3)},
      {"surrogate pair", {'x', kHighSurrogateByte, kLowSurrogateByte, 'y'}, true, "x\xF0\x9F\x98\x80y"},
      {"pair across eight-byte blocks", {'1', '2', '3', '4', '5', '6', '7', kHighSurrogateByte, kLowSurrogateByte}, true,
       "1234567\xF0\x9F\x98\x80"},
      {"lone high surrogate at the end", {'a', kHighSurrogateByte}, false, ""},
      {"high surrogate before a letter", {kHighSurrogateByte, 'a'}, false, ""},
      {"two high surrogates", {kHighSurrogateByte, kHighSurrogateByte, kLowSurrogateByte}, false, ""},
      {"lone low surrogate", {'a', 'b', kLowSurrogateByte, kHighSurrogateByte}, false, ""},
  };
  for (const Utf8Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string converted = "old";
    EXPECT_EQ(converter.ConvertToUtf8(c.bytes, converted), c.representable);
    EXPECT_EQ(converted, c.expected);
    ExpectUtf8AgreesWithUtf16(c.bytes);
  }
}

TEST_P(OutputForms, Utf8AgreesWithUtf16ForRandomText) {
  std::mt19937 random(1252);
  // Mostly ASCII with some high bytes, as in text, and sometimes a surrogate byte.
  const std::vector<std::uint8_t> alphabet = {'e', 'n', ' ', 'A', 21, '\n', 0x81, 0x94, 0xE1, 213, 0x7F, 0x80,
                                              kHighSurrogateByte, kLowSurrogateByte};
  std::discrete_distribution<std::size_t> pick({30, 30, 20, 5, 2, 2, 3, 3, 2, 2, 1, 1, 1, 1});
  for (std::size_t length = 0; length <= 300; ++length) {
    std::vector<std::uint8_t> bytes(length);
    for (std::uint8_t& b : bytes) b = alphabet[pick(random)];
    ExpectUtf8AgreesWithUtf16(bytes);
    // The same without surrogate bytes, so that long inputs succeed too.
    std::replace(bytes.begin(), bytes.end(), kHighSurrogateByte, std::uint8_t{'s'});
    std::replace(bytes.begin(), bytes.end(), kLowSurrogateByte, std::uint8_t{'t'});
    ExpectUtf8AgreesWithUtf16(bytes);
  }
}

TEST_P(OutputForms, Utf8SurrogatesAroundTheStringFormsChunkBoundary) {
  // The string form encodes 1024 bytes at a time; a pair must not be cut there, and a lone half
  // must still fail.
  for (std::size_t position = 1000; position < 1050; ++position) {
    SCOPED_TRACE(position);
    std::vector<std::uint8_t> pair(position, 'x');
    pair.insert(pair.end(), {kHighSurrogateByte, kLowSurrogateByte, 'y'});
    ExpectUtf8AgreesWithUtf16(pair);
    std::vector<std::uint8_t> lone(position, 'x');
    lone.insert(lone.end(), {kHighSurrogateByte, 'y', 'z'});
    ExpectUtf8AgreesWithUtf16(lone);
  }
}

TEST_P(OutputForms, Utf8SurrogatePairAtEveryPositionOfMixedText) {
  // Text of 1-, 2- and 3-byte sequences long enough for block encoders, with a pair (or a lone
  // half) at each position: the block holding it goes the per-byte way, the others must not.
  const std::uint8_t mixed[] = {'e', 0x81, 213, 'n', 0x94, ' '};
  for (std::size_t position = 0; position < 300; ++position) {
    SCOPED_TRACE(position);
    std::vector<std::uint8_t> bytes(300);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = mixed[i * 5 % std::size(mixed)];
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(position), {kHighSurrogateByte, kLowSurrogateByte});
    ExpectUtf8AgreesWithUtf16(bytes);
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(position) + 1);
    ExpectUtf8AgreesWithUtf16(bytes);
  }
}

TEST_P(OutputForms, Utf8StringReuseGivesTheSameResult) {
  std::string reused;
  for (const std::size_t length : {5000, 20, 100000, 300}) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 % 240);  // no surrogate bytes
    std::string expected;
    ASSERT_TRUE(AppendUtf16AsUtf8(Utf16(bytes), expected));
    ASSERT_TRUE(converter.ConvertToUtf8(bytes, reused));
    ASSERT_EQ(reused, expected) << "length " << length;
  }
}

// Bytes held as char (negative from 0x80 on where char is signed) convert as the same bytes held
// as uint8_t, in every form; a NUL inside is a byte like any other.
TEST_P(OutputForms, CharBytesConvertAsTheSameUnsignedBytes) {
  const std::vector<std::uint8_t> all = AllBytes();
  std::vector<std::uint8_t> representable = all;
  std::erase(representable, kHighSurrogateByte);
  std::erase(representable, kLowSurrogateByte);
  for (const std::vector<std::uint8_t>& bytes : {all, representable, std::vector<std::uint8_t>{kHighSurrogateByte}}) {
    const std::string chars(bytes.begin(), bytes.end());
    std::u16string expected16;
    ASSERT_TRUE(converter.Convert(bytes, expected16));
    std::u16string units;
    EXPECT_TRUE(converter.Convert(std::string_view(chars), units));
    EXPECT_EQ(units, expected16);
    std::u16string buffer(chars.size(), u'#');
    EXPECT_TRUE(converter.Convert(std::string_view(chars), std::span<char16_t>(buffer)));
    EXPECT_EQ(buffer, expected16);

    std::string expected8;
    const bool utf8 = converter.ConvertToUtf8(bytes, expected8);
    std::string text;
    EXPECT_EQ(converter.ConvertToUtf8(std::string_view(chars), text), utf8);
    EXPECT_EQ(text, expected8);
    EXPECT_EQ(converter.ConvertToUtf8(std::string_view(chars), std::span<char>()),
              utf8 ? expected8.size() : Version6ToWideCharConverter::kConversionFailed);
  }
  // A std::string and a literal go straight in.
  std::string text;
  ASSERT_TRUE(converter.ConvertToUtf8(std::string("A\x81\x15"), text));
  EXPECT_EQ(text, "\xC3\x84\xC3\xBC\xC2\xA7");
  ASSERT_TRUE(converter.ConvertToUtf8("A\xD5", text));
  EXPECT_EQ(text, "\xC3\x84\xE2\x82\xAC");
}

INSTANTIATE_TEST_SUITE_P(Kernel, OutputForms, testing::ValuesIn(Testing::KernelNames()),
                         Testing::EachKernel::Name);

TEST(OutputFormsNotReady, FailWithoutWriting) {
  const Version6ToWideCharConverter converter;
  const std::vector<std::uint8_t> bytes = {'a', 'b'};
  std::vector<char16_t> units(2, u'#');
  EXPECT_FALSE(converter.Convert(bytes, std::span<char16_t>(units)));
  EXPECT_EQ(units, std::vector<char16_t>(2, u'#'));

  std::string text = "old";
  EXPECT_FALSE(converter.ConvertToUtf8(bytes, text));
  EXPECT_EQ(text, "");

  std::vector<char> buffer(8, '#');
  EXPECT_EQ(converter.ConvertToUtf8(bytes, std::span<char>(buffer)), Version6ToWideCharConverter::kConversionFailed);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "########");
}

}  // namespace
}  // namespace Velmo::Version6
