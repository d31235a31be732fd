// Streams: text cut into pieces at every position, through the C++ stream and the C interface's,
// gives in every output form what the whole conversion gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "velmo/version6/StreamConverter.h"
#include "velmo/version6/Version6ToWideCharConverter.h"
#include "velmo/version6/version6.h"

namespace Velmo::Version6 {
namespace {

using Testing::Version6Folder;

constexpr std::size_t kFailed = SIZE_MAX;

// Mapping files over code page 850 and texts for them. Bytes 0xF0 and 0xF2 give high
// surrogates, 0xF1 and 0xF3 low ones, so that a text can hold pairs, lone halves of either kind
// and a high half before a high half; 0xD5 gives the euro sign.
struct StreamCase {
  const char* description;
  const char* mapping;
  std::vector<std::uint8_t> text;
};

void PrintTo(const StreamCase& streamCase, std::ostream* out) { *out << streamCase.description; }

constexpr char kNoSurrogates[] = "213\t8364\r\n";
constexpr char kPairs[] = "213\t8364\r\n240\t55357\r\n241\t56832\r\n242\t55356\r\n243\t57088\r\n";

const StreamCase kCases[] = {
    {"no surrogates", kNoSurrogates, {'a', 0xD5, 0xF0, 0xF1, 'b'}},
    {"one pair", kPairs, {'a', 0xF0, 0xF1, 'b'}},
    {"pairs side by side", kPairs, {0xF0, 0xF1, 0xF2, 0xF3, 0xF0, 0xF3}},
    {"high halves before a pair", kPairs, {0xF0, 0xF2, 0xF0, 0xF1, 'c'}},
    {"lone high half at the end", kPairs, {'a', 0xF0, 0xF1, 0xF2}},
    {"lone high half alone", kPairs, {0xF0}},
    {"lone high half inside", kPairs, {'a', 0xF0, 'b', 0xF2, 0xF3}},
    {"lone low half", kPairs, {0xF1, 'a', 0xF0, 0xF1, 0xF3}},
    {"empty", kPairs, {}},
};

class Stream : public testing::TestWithParam<StreamCase> {
 protected:
  void SetUp() override {
    folder.WriteMapping("xx", GetParam().mapping);
    ASSERT_TRUE(converter.Init(folder.Path8(), "xx", 850)) << converter.LastInitReport().Message();
    ASSERT_EQ(v6_converter_init(c.get(), folder.Path8().c_str(), "xx", 850), 1) << v6_converter_error(c.get());
  }

  // The text in pieces: cut at `cuts`, which are ascending positions (equal ones give empty pieces).
  static std::vector<std::span<const std::uint8_t>> Pieces(const std::vector<std::uint8_t>& text,
                                                           const std::vector<std::size_t>& cuts) {
    std::vector<std::span<const std::uint8_t>> pieces;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
      pieces.emplace_back(text.data() + from, cut - from);
      from = cut;
    }
    pieces.emplace_back(text.data() + from, text.size() - from);
    return pieces;
  }

  // Every way to cut the text in two and in three pieces.
  static std::vector<std::vector<std::size_t>> EveryCut(std::size_t length) {
    std::vector<std::vector<std::size_t>> cuts;
    for (std::size_t first = 0; first <= length; ++first) {
      cuts.push_back({first});
      for (std::size_t second = first; second <= length; ++second) cuts.push_back({first, second});
    }
    return cuts;
  }

  // The C stream's result of every piece, in `unitSize`-byte units (char16_t for UTF-16, a byte
  // for UTF-8, 1, 2 or 4 for code points), joined; false when a piece failed. Asks each size
  // first and checks that the query and too little room left the state and the room alone, and
  // that the size keeps within `unitsPerByte` for each byte of the piece and the one held before.
  template <typename Convert>
  static bool CStream(const std::vector<std::span<const std::uint8_t>>& pieces, std::size_t unitSize,
                      std::size_t unitsPerByte, std::vector<std::uint8_t>& joined, Convert convert) {
    v6_stream stream = V6_STREAM_START;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const bool final = i + 1 == pieces.size();
      const v6_stream before = stream;
      const std::size_t size = convert(stream, pieces[i], final, nullptr, 0);
      EXPECT_EQ(stream.held_byte, before.held_byte);
      EXPECT_EQ(stream.holds_byte, before.holds_byte);
      if (size == kFailed) return false;
      EXPECT_LE(size, unitsPerByte * (pieces[i].size() + 1));
      if (size > 0) {
        std::vector<std::uint8_t> tooSmall(size * unitSize, '#');
        EXPECT_EQ(convert(stream, pieces[i], final, tooSmall.data(), size - 1), size);
        EXPECT_EQ(tooSmall, std::vector<std::uint8_t>(size * unitSize, '#')) << "wrote without room for all of it";
        EXPECT_EQ(stream.holds_byte, before.holds_byte);
      }
      std::vector<std::uint8_t> out(size * unitSize + 1, '#');
      EXPECT_EQ(convert(stream, pieces[i], final, out.data(), size), size);
      EXPECT_EQ(out.back(), '#') << "wrote past the room";
      joined.insert(joined.end(), out.begin(), out.end() - 1);
    }
    EXPECT_EQ(stream.holds_byte, 0);
    return true;
  }

  Version6Folder folder;
  Version6ToWideCharConverter converter;
  std::unique_ptr<v6_converter, decltype(&v6_converter_free)> c{v6_converter_new(), v6_converter_free};
};

TEST_P(Stream, EveryCutGivesTheWholeResultInEveryForm) {
  const std::vector<std::uint8_t>& text = GetParam().text;
  std::u16string wholeUtf16;
  ASSERT_TRUE(converter.Convert(text, wholeUtf16));
  std::string wholeUtf8;
  const bool utf8Holds = converter.ConvertToUtf8(text, wholeUtf8);
  const std::size_t codePointCount = v6_converter_convert_code_points(c.get(), text.data(), text.size(), nullptr, 0, 4, nullptr);
  std::vector<std::uint8_t> wholeCodePoints(4 * codePointCount);
  ASSERT_EQ(v6_converter_convert_code_points(c.get(), text.data(), text.size(), wholeCodePoints.data(), codePointCount,
                                             4, nullptr), codePointCount);

  for (const std::vector<std::size_t>& cuts : EveryCut(text.size())) {
    const auto pieces = Pieces(text, cuts);
    std::string cutsText;
    for (const std::size_t cut : cuts) cutsText += std::to_string(cut) + " ";
    SCOPED_TRACE("cut at " + cutsText);

    StreamConverter utf16Stream(converter);
    StreamConverter utf8Stream(converter);
    std::u16string utf16;
    std::string utf8;
    bool utf8Converted = true;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      std::u16string units = u"old";
      ASSERT_TRUE(utf16Stream.Convert(pieces[i], units)) << "piece " << i;
      utf16 += units;
      std::string bytes = "old";
      utf8Converted = utf8Converted && utf8Stream.ConvertToUtf8(pieces[i], bytes);
      utf8 += bytes;
    }
    std::u16string lastUnits;
    ASSERT_TRUE(utf16Stream.Finish(lastUnits));
    utf16 += lastUnits;
    std::string lastBytes;
    utf8Converted = utf8Converted && utf8Stream.FinishToUtf8(lastBytes);
    utf8 += lastBytes;
    EXPECT_EQ(utf16, wholeUtf16);
    EXPECT_EQ(utf8Converted, utf8Holds);
    if (utf8Holds) {
      EXPECT_EQ(utf8, wholeUtf8);
    }
    EXPECT_FALSE(utf16Stream.State().holdsByte);

    std::vector<std::uint8_t> joined;
    ASSERT_TRUE(CStream(pieces, 2, 1, joined, [&](v6_stream& s, auto piece, bool final, void* out, std::size_t room) {
      return v6_stream_convert_utf16(c.get(), &s, piece.data(), piece.size(), final, static_cast<char16_t*>(out), room);
    }));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(joined.data()), joined.size() / 2), wholeUtf16);

    joined.clear();
    EXPECT_EQ(CStream(pieces, 1, 3, joined, [&](v6_stream& s, auto piece, bool final, void* out, std::size_t room) {
      return v6_stream_convert_utf8(c.get(), &s, piece.data(), piece.size(), final, static_cast<char*>(out), room);
    }), utf8Holds);
    if (utf8Holds) {
      EXPECT_EQ(std::string(joined.begin(), joined.end()), wholeUtf8);
    }

    joined.clear();
    ASSERT_TRUE(CStream(pieces, 4, 1, joined, [&](v6_stream& s, auto piece, bool final, void* out, std::size_t room) {
      return v6_stream_convert_code_points(c.get(), &s, piece.data(), piece.size(), final, out, room, 4, nullptr);
    }));
    EXPECT_EQ(joined, wholeCodePoints);
  }
}

// What the C interface promises beyond the result: the state moves only when the result is
// written, the code points' largest counts the byte held from before, and a byte still held at
// the end converts as a lone high surrogate does whole.
TEST(StreamContract, StateMovesOnlyWithTheResultWritten) {
  Version6Folder folder;
  folder.WriteMapping("xx", kPairs);
  const std::unique_ptr<v6_converter, decltype(&v6_converter_free)> c{v6_converter_new(), v6_converter_free};
  ASSERT_EQ(v6_converter_init(c.get(), folder.Path8().c_str(), "xx", 850), 1);
  const std::uint8_t high[] = {'a', 0xF0};
  const std::uint8_t low[] = {0xF1};
  const std::uint8_t letter[] = {'b'};
  char out[8] = {};
  v6_stream stream = V6_STREAM_START;
  ASSERT_EQ(v6_stream_convert_utf8(c.get(), &stream, high, 2, 0, out, sizeof out), 1u);
  EXPECT_EQ(std::string(out, 1), "a");
  EXPECT_EQ((stream.holds_byte != 0), true);
  EXPECT_EQ(stream.held_byte, 0xF0);
  const v6_stream holding = stream;
  const auto expectHolding = [&] {
    EXPECT_EQ(stream.holds_byte, holding.holds_byte);
    EXPECT_EQ(stream.held_byte, holding.held_byte);
  };

  EXPECT_EQ(v6_stream_convert_utf8(c.get(), &stream, low, 1, 0, out, 3), 4u) << "too little room";
  expectHolding();
  std::uint32_t max = 0;
  char16_t units[4];
  EXPECT_EQ(v6_stream_convert_code_points(c.get(), &stream, low, 1, 0, units, 4, 2, &max), kFailed);
  EXPECT_EQ(max, 0x1F600u) << "the pair of the held byte and the piece's first";
  expectHolding();
  EXPECT_EQ(v6_stream_convert_code_points(c.get(), &stream, letter, 1, 0, units, 4, 1, &max), kFailed);
  EXPECT_GE(max, 0x100u);
  expectHolding();
  EXPECT_EQ(v6_stream_convert_utf8(c.get(), &stream, nullptr, 0, 1, out, sizeof out), kFailed) << "a lone surrogate";
  expectHolding();
  EXPECT_EQ(v6_stream_convert_utf16(c.get(), &stream, nullptr, 0, 0, units, 4), 0u) << "still waiting";
  expectHolding();
  EXPECT_EQ(v6_stream_convert_utf16(nullptr, &stream, low, 1, 0, units, 4), kFailed);
  EXPECT_EQ(v6_stream_convert_utf16(c.get(), nullptr, low, 1, 0, units, 4), kFailed);
  const std::unique_ptr<v6_converter, decltype(&v6_converter_free)> fresh{v6_converter_new(), v6_converter_free};
  EXPECT_EQ(v6_stream_convert_utf16(fresh.get(), &stream, low, 1, 0, units, 4), kFailed) << "not ready";
  expectHolding();

  ASSERT_EQ(v6_stream_convert_utf16(c.get(), &stream, nullptr, 0, 1, units, 4), 1u);
  EXPECT_EQ(units[0], 0xD83D);
  EXPECT_EQ(stream.holds_byte, 0);
}

INSTANTIATE_TEST_SUITE_P(Texts, Stream, testing::ValuesIn(kCases),
                         [](const auto& info) { return Testing::TestName(info.param.description); });

}  // namespace
}  // namespace Velmo::Version6
