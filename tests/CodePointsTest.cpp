// The code point conversion (ByteToCodePoints) with every kernel this build holds, against the
// reference code points: every code page,
// tables with surrogates and the largest code units, lengths 0 to 200 at unaligned starts, in
// 1-, 2- and 4-byte units.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "EachKernel.h"
#include "converter/ByteToCodePoints.h"
#include "reference/Reference.h"
#include "velmo/version6/CodePages.h"

namespace Velmo::Version6 {
namespace {

using Table = std::array<char16_t, 256>;

std::vector<char32_t> ExpectedCodePoints(const Table& table, const std::uint8_t* source, std::size_t length) {
  const std::u32string codePoints = Reference::CodePoints(table, {source, length});
  return {codePoints.begin(), codePoints.end()};
}

// Code page tables, one of the Latin-1 kind, and tables with surrogates: pairs and lone halves
// (high and low), only high ones, and the largest code units.
std::vector<Table> CodePointTables() {
  std::vector<Table> tables;
  for (const CodePageInfo& page : SupportedCodePages()) tables.push_back(page.byteToCodeUnit);
  Table latin1;
  for (std::size_t b = 0; b < latin1.size(); ++b) latin1[b] = static_cast<char16_t>(b);
  latin1[0x9F] = 0xFF;
  tables.push_back(latin1);
  Table pairs = latin1;
  for (std::size_t b = 0xE0; b < 0xF0; ++b) pairs[b] = static_cast<char16_t>(0xD800 + 0x3F * (b - 0xE0));
  for (std::size_t b = 0xF0; b < 0x100; ++b) pairs[b] = static_cast<char16_t>(0xDC00 + 0x3F * (b - 0xF0));
  pairs[0x80] = 0xFFFF;
  tables.push_back(pairs);
  Table highOnly = latin1;
  highOnly[0xE5] = 0xDBFF;
  highOnly[0x20] = 0xD800;
  tables.push_back(highOnly);
  return tables;
}

// Random bytes, mostly from the upper rows where the surrogates lie, so that pairs, lone halves
// and pairs cut by the end of the input all occur.
std::vector<std::uint8_t> TestBytes(std::size_t length) {
  std::mt19937 random(65001);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> upper(0xE0, 0xFF);
  std::vector<std::uint8_t> bytes(length);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random() % 2 == 0 ? upper(random) : byte(random));
  return bytes;
}

class CodePointsTest : public Testing::EachKernel {
 protected:
  // Writes in `unitSize`-byte units into room for exactly the expected count, guarded at its end,
  // and compares.
  static void ExpectWritten(const ByteToCodePoints& codePoints, const std::uint8_t* source, std::size_t length,
                            const std::vector<char32_t>& expected, std::size_t unitSize) {
    const char32_t limit = unitSize == 4 ? 0x110000 : char32_t{1} << (8 * unitSize);
    const bool fits = std::all_of(expected.begin(), expected.end(), [&](char32_t c) { return c < limit; });
    constexpr std::uint8_t kGuard = 0x5A;
    std::vector<std::uint8_t> out((expected.size() + 4) * unitSize, kGuard);
    const std::size_t written = codePoints.Write(source, length, out.data(), expected.size(), unitSize);
    SCOPED_TRACE(testing::Message() << "length " << length << ", " << unitSize << "-byte units");
    if (!fits) {
      EXPECT_EQ(written, ByteToCodePoints::kFailed);
      return;
    }
    ASSERT_EQ(written, expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      char32_t value = 0;
      if (unitSize == 1) value = out[i];
      if (unitSize == 2) value = [&] { char16_t u; std::memcpy(&u, &out[2 * i], 2); return u; }();
      if (unitSize == 4) std::memcpy(&value, &out[4 * i], 4);
      ASSERT_EQ(value, expected[i]) << "code point " << i;
    }
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(expected.size() * unitSize), out.end(),
                            [](std::uint8_t b) { return b == kGuard; }))
        << "wrote past the code points";
  }
};

TEST_P(CodePointsTest, EveryTableLengthAndUnitSize) {
  const std::vector<std::uint8_t> bytes = TestBytes(200 + 3);
  for (const Table& table : CodePointTables()) {
    const Kernels::KernelTable kernelTable = Kernels::MakeKernelTable(table);
    const ByteToCodePoints codePoints(kernelTable, Kernel());
    for (std::size_t offset = 0; offset < 4; ++offset) {
      for (std::size_t length = 0; length + offset <= bytes.size() && length <= 200; ++length) {
        const std::uint8_t* source = bytes.data() + offset;
        const std::vector<char32_t> expected = ExpectedCodePoints(table, source, length);
        const ByteToCodePoints::Summary summary = codePoints.Summarize(source, length);
        ASSERT_EQ(summary.count, expected.size()) << "length " << length;
        EXPECT_EQ(summary.max, expected.empty() ? 0 : *std::max_element(expected.begin(), expected.end()))
            << "length " << length;
        for (const std::size_t unitSize : {1, 2, 4}) ExpectWritten(codePoints, source, length, expected, unitSize);
      }
    }
  }
}

// Long inputs cross the chunks of the conversion: a pair cut by a chunk's end still joins.
TEST_P(CodePointsTest, LongInputsAcrossChunks) {
  const std::vector<std::uint8_t> bytes = TestBytes(70000);
  for (const Table& table : CodePointTables()) {
    const Kernels::KernelTable kernelTable = Kernels::MakeKernelTable(table);
    const ByteToCodePoints codePoints(kernelTable, Kernel());
    const std::vector<char32_t> expected = ExpectedCodePoints(table, bytes.data(), bytes.size());
    EXPECT_EQ(codePoints.Summarize(bytes.data(), bytes.size()).count, expected.size());
    for (const std::size_t unitSize : {1, 2, 4}) {
      ExpectWritten(codePoints, bytes.data(), bytes.size(), expected, unitSize);
    }
  }
}

TEST(CodePointsNotReady, DefaultObjectIsNotReady) { EXPECT_FALSE(ByteToCodePoints().IsReady()); }

INSTANTIATE_TEST_SUITE_P(Kernel, CodePointsTest, testing::ValuesIn(Testing::KernelNames()),
                         Testing::EachKernel::Name);

}  // namespace
}  // namespace Velmo::Version6
