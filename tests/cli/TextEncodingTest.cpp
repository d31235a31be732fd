// Output encodings and the decoder of Unicode input for the way back, fed in pieces.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "cli/TextEncoding.h"

namespace v6conv {
namespace {

struct EncodeCase {
  const char* name;
  std::u16string text;
  OutputEncoding encoding;
  bool succeeds;
  std::string expected;  // when it succeeds
  std::size_t failedAt;  // when it does not
};

void PrintTo(const EncodeCase& c, std::ostream* out) { *out << c.name; }

class EncodeCases : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeCases, WritesTheBytesOfTheEncoding) {
  const EncodeCase& c = GetParam();
  std::string out = "<";
  std::size_t failedAt = 999;
  ASSERT_EQ(Encode(c.text, c.encoding, out, failedAt), c.succeeds);
  if (c.succeeds) {
    EXPECT_EQ(out, "<" + c.expected);
  } else {
    EXPECT_EQ(out, "<");
    EXPECT_EQ(failedAt, c.failedAt);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, EncodeCases,
    testing::Values(
        EncodeCase{"Utf8", u"A\u00A7\u20AC\U0001F600", OutputEncoding::Utf8, true,
                   "A\xC2\xA7\xE2\x82\xAC\xF0\x9F\x98\x80", 0},
        EncodeCase{"Utf16LE", u"A\u20AC\U0001F600", OutputEncoding::Utf16LE, true,
                   std::string("A\0\xAC\x20\x3D\xD8\x00\xDE", 8), 0},
        EncodeCase{"Utf16BE", u"A\u20AC\U0001F600", OutputEncoding::Utf16BE, true,
                   std::string("\0A\x20\xAC\xD8\x3D\xDE\x00", 8), 0},
        EncodeCase{"Utf16KeepsALoneSurrogate", u"a\xD800", OutputEncoding::Utf16LE, true,
                   std::string("a\0\0\xD8", 4), 0},
        EncodeCase{"Utf8RefusesALoneHighSurrogate", u"ab\xD83D" u"c", OutputEncoding::Utf8, false, "", 2},
        EncodeCase{"Utf8RefusesALoneLowSurrogate", u"\U0001F600\xDE00", OutputEncoding::Utf8, false, "", 2},
        EncodeCase{"Utf8RefusesAHighSurrogateAtTheEnd", u"abc\xD83D", OutputEncoding::Utf8, false, "", 3}),
    [](const testing::TestParamInfo<EncodeCase>& info) { return std::string(info.param.name); });

TEST(EncodingName, TakesTheNamesIconvTakesInAnyCase) {
  const std::pair<const char*, std::optional<UnicodeEncoding>> cases[] = {
      {"utf-8", UnicodeEncoding::Utf8},       {"UTF8", UnicodeEncoding::Utf8},
      {"utf-16le", UnicodeEncoding::Utf16LE}, {"Utf16LE", UnicodeEncoding::Utf16LE},
      {"UTF-16BE", UnicodeEncoding::Utf16BE}, {"utf16be", UnicodeEncoding::Utf16BE},
      {"utf-16", UnicodeEncoding::Utf16},     {"UTF16", UnicodeEncoding::Utf16},
      {"utf-32", std::nullopt},               {"latin1", std::nullopt},
      {"utf 8", std::nullopt},                {"", std::nullopt},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(ParseEncodingName(name), expected) << name;
}

TEST(ByteOrderMark, IsTheEncodedU_FEFF) {
  EXPECT_EQ(ByteOrderMark(OutputEncoding::Utf8), "\xEF\xBB\xBF");
  EXPECT_EQ(ByteOrderMark(OutputEncoding::Utf16LE), "\xFF\xFE");
  EXPECT_EQ(ByteOrderMark(OutputEncoding::Utf16BE), "\xFE\xFF");
}

struct DecodeCase {
  const char* name;
  std::string input;
  bool succeeds;
  std::u16string expected;    // when it succeeds
  std::uint64_t errorOffset;  // when it does not
  std::optional<UnicodeEncoding> declared = std::nullopt;  // as --from gives it
  std::string errorText = {};                             // when it does not succeed and this is set
};

void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

class DecodeCases : public testing::TestWithParam<DecodeCase> {};

// Feeds the input split at every position (and byte by byte): the result must not depend on
// where the pieces end.
TEST_P(DecodeCases, GivesTheSameResultWhereverTheInputIsSplit) {
  const DecodeCase& c = GetParam();
  for (std::size_t split = 0; split <= c.input.size(); ++split) {
    SCOPED_TRACE("split at " + std::to_string(split));
    UnicodeDecoder decoder(c.declared);
    std::u16string out;
    const bool ok = decoder.Decode(std::string_view(c.input).substr(0, split), false, out) &&
                    decoder.Decode(std::string_view(c.input).substr(split), true, out);
    ASSERT_EQ(ok, c.succeeds);
    if (ok) {
      EXPECT_EQ(out, c.expected);
    }
    if (!ok) {
      EXPECT_EQ(decoder.ErrorOffset(), c.errorOffset);
    }
    if (!ok && !c.errorText.empty()) {
      EXPECT_EQ(decoder.ErrorText(), c.errorText);
    }
  }
  UnicodeDecoder decoder(c.declared);
  std::u16string out;
  bool ok = true;
  for (const char byte : c.input) ok = ok && decoder.Decode(std::string_view(&byte, 1), false, out);
  ok = ok && decoder.Decode({}, true, out);
  ASSERT_EQ(ok, c.succeeds);
  if (ok) {
    EXPECT_EQ(out, c.expected);
  }
  if (!ok) {
    EXPECT_EQ(decoder.ErrorOffset(), c.errorOffset);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeCases,
    testing::Values(
        DecodeCase{"Empty", "", true, u"", 0},
        DecodeCase{"Utf8", "A\xC2\xA7\xE2\x82\xAC\xF0\x9F\x98\x80z", true, u"A\u00A7\u20AC\U0001F600z", 0},
        DecodeCase{"Utf8MarkIsSkipped", "\xEF\xBB\xBF\xC3\xBC", true, u"\u00FC", 0},
        DecodeCase{"Utf8MarkOnlyAtTheStart", "a\xEF\xBB\xBF", true, u"a\uFEFF", 0},
        DecodeCase{"ShortUtf8NotAMark", "\xEF\xBB", false, u"", 0},
        DecodeCase{"OneAsciiByte", "x", true, u"x", 0},
        DecodeCase{"Utf16LE", std::string("\xFF\xFE" "A\0\xAC\x20\x3D\xD8\x00\xDE", 10), true,
                   u"A\u20AC\U0001F600", 0},
        DecodeCase{"Utf16BE", std::string("\xFE\xFF\0A\x20\xAC", 6), true, u"A\u20AC", 0},
        DecodeCase{"Utf16OddLength", std::string("\xFF\xFE" "A\0B", 5), false, u"", 4},
        DecodeCase{"InvalidUtf8Byte", "ab\xFF" "c", false, u"", 2},
        DecodeCase{"TruncatedUtf8AtTheEnd", "ab\xE2\x82", false, u"", 2},
        DecodeCase{"EncodedSurrogate", "a\xED\xA0\x80", false, u"", 1},
        DecodeCase{"OverlongUtf8", "ab\xC0\xAF", false, u"", 2},
        DecodeCase{"OffsetCountsTheMark", "\xEF\xBB\xBF" "a\x80", false, u"", 4},
        DecodeCase{"Utf32LEMarkNamed", std::string("\xFF\xFE\0\0" "A\0\0\0", 8), false, u"", 0, std::nullopt,
                   "the input starts with a UTF-32LE byte-order mark; only UTF-8 and UTF-16 can be converted back "
                   "(iconv -f UTF-32 -t UTF-8 converts it first)"},
        DecodeCase{"Utf32BEMarkNamed", std::string("\0\0\xFE\xFF\0\0\0A", 8), false, u"", 0, std::nullopt,
                   "the input starts with a UTF-32BE byte-order mark; only UTF-8 and UTF-16 can be converted back "
                   "(iconv -f UTF-32 -t UTF-8 converts it first)"},
        DecodeCase{"Utf16LEMarkThenShortText", std::string("\xFF\xFE" "A\0", 4), true, u"A", 0},
        DecodeCase{"Utf16LEMarkThenNulIsNotUtf32", std::string("\xFF\xFE\0\0" "A\0B\0", 8), true,
                   std::u16string(u"\0AB", 3), 0},
        DecodeCase{"Utf16LEMarkThenNulAlone", std::string("\xFF\xFE\0\0", 4), true, std::u16string(u"\0", 1), 0},
        DecodeCase{"DeclaredUtf16LE", std::string("A\0\xAC\x20", 4), true, u"A\u20AC", 0, UnicodeEncoding::Utf16LE},
        DecodeCase{"DeclaredUtf16BE", std::string("\0A\x20\xAC", 4), true, u"A\u20AC", 0, UnicodeEncoding::Utf16BE},
        DecodeCase{"DeclaredUtf16LESkipsItsMark", std::string("\xFF\xFE" "A\0\0\0", 6), true, std::u16string(u"A\0", 2),
                   0, UnicodeEncoding::Utf16LE},
        DecodeCase{"DeclaredUtf16LEKeepsUtf8MarkBytesAsText", std::string("\xEF\xBB\xBF\0", 4), true, u"\uBBEF\xBF",
                   0, UnicodeEncoding::Utf16LE},
        DecodeCase{"DeclaredUtf16BERefusesTheOtherMark", std::string("\xFF\xFE" "A\0", 4), false, u"", 0,
                   UnicodeEncoding::Utf16BE, "the input starts with a UTF-16LE byte-order mark, not UTF-16BE"},
        DecodeCase{"DeclaredUtf8SkipsItsMark", "\xEF\xBB\xBF" "a", true, u"a", 0, UnicodeEncoding::Utf8},
        DecodeCase{"DeclaredUtf8RefusesAUtf16Mark", std::string("\xFE\xFF\0A", 4), false, u"", 0, UnicodeEncoding::Utf8,
                   "the input starts with a UTF-16BE byte-order mark, not UTF-8"},
        DecodeCase{"DeclaredUtf16TakesTheMarksOrder", std::string("\xFE\xFF\0A", 4), true, u"A", 0,
                   UnicodeEncoding::Utf16},
        DecodeCase{"DeclaredUtf16NeedsAMark", std::string("A\0", 2), false, u"", 0, UnicodeEncoding::Utf16,
                   "utf-16 input needs a byte-order mark (--from utf-16le or utf-16be reads text without one)"}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace v6conv
