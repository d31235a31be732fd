// Every conversion kernel this build holds against the reference lookup, for every code page's
// table and random ones, all short lengths, unaligned starts and buffers sized exactly (kernels
// this CPU lacks are skipped).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "EachKernel.h"
#include "converter/kernels/ConversionKernel.h"
#include "reference/Reference.h"
#include "velmo/version6/CodePages.h"

namespace Velmo::Version6::Kernels {
namespace {

using Table = std::array<char16_t, 256>;

std::vector<char16_t> ReferenceUnits(const Table& table, const std::uint8_t* source, std::size_t length) {
  const std::u16string units = Reference::CodeUnits(table, {source, length});
  return {units.begin(), units.end()};
}

Table RandomTable(std::mt19937& random) {
  Table table;
  std::uniform_int_distribution<int> unit(0, 0xFFFF);
  for (char16_t& entry : table) entry = static_cast<char16_t>(unit(random));
  return table;
}

std::vector<std::uint8_t> RandomBytes(std::mt19937& random, std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  std::uniform_int_distribution<int> byte(0, 255);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(byte(random));
  return bytes;
}

class KernelTest : public Testing::EachKernel {
 protected:
  ConversionKernel Convert() const { return Kernel().convert; }

  // Converts source[0, length) into memory allocated for exactly `length` units (an overrun
  // shows under AddressSanitizer) and compares with the reference.
  void ExpectExactBuffer(const Table& table, const std::uint8_t* source, std::size_t length) const {
    const KernelTable prepared = MakeKernelTable(table);
    const std::unique_ptr<std::uint8_t[]> exactSource(new std::uint8_t[length]);
    std::copy_n(source, length, exactSource.get());
    const std::unique_ptr<char16_t[]> out(new char16_t[length]);
    Convert()(prepared, exactSource.get(), length, out.get());
    EXPECT_EQ(std::vector<char16_t>(out.get(), out.get() + length), ReferenceUnits(table, source, length))
        << "length " << length;
  }

  // Converts at the given offsets into a buffer with guard units on both sides.
  void ExpectGuardedBuffer(const Table& table, const std::vector<std::uint8_t>& bytes, std::size_t sourceOffset,
                           std::size_t outOffset, std::size_t length) const {
    constexpr char16_t kGuard = 0xA55A;
    constexpr std::size_t kGuardUnits = 64;
    const KernelTable prepared = MakeKernelTable(table);
    std::vector<char16_t> buffer(kGuardUnits + outOffset + length + kGuardUnits, kGuard);
    char16_t* out = buffer.data() + kGuardUnits + outOffset;
    Convert()(prepared, bytes.data() + sourceOffset, length, out);
    EXPECT_EQ(std::vector<char16_t>(out, out + length), ReferenceUnits(table, bytes.data() + sourceOffset, length))
        << "length " << length << ", offsets " << sourceOffset << "/" << outOffset;
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(kGuardUnits + outOffset),
                            [](char16_t unit) { return unit == kGuard; }))
        << "wrote before the output, length " << length;
    EXPECT_TRUE(std::all_of(buffer.end() - kGuardUnits, buffer.end(), [](char16_t unit) { return unit == kGuard; }))
        << "wrote past the output, length " << length;
  }
};

TEST_P(KernelTest, EveryCodePageTable) {
  std::mt19937 random(850);
  const std::vector<std::uint8_t> bytes = RandomBytes(random, 1000);
  for (const CodePageInfo& page : SupportedCodePages()) {
    SCOPED_TRACE(page.number);
    std::vector<std::uint8_t> allBytes(256);
    for (std::size_t b = 0; b < allBytes.size(); ++b) allBytes[b] = static_cast<std::uint8_t>(b);
    ExpectExactBuffer(page.byteToCodeUnit, allBytes.data(), allBytes.size());
    ExpectExactBuffer(page.byteToCodeUnit, bytes.data(), bytes.size());
  }
}

TEST_P(KernelTest, RandomTablesAllShortLengthsExactBuffers) {
  std::mt19937 random(1252);
  for (int round = 0; round < 4; ++round) {
    const Table table = RandomTable(random);
    const std::vector<std::uint8_t> bytes = RandomBytes(random, 300);
    for (std::size_t length = 0; length <= bytes.size(); ++length) ExpectExactBuffer(table, bytes.data(), length);
  }
}

TEST_P(KernelTest, UnalignedStartsStayInsideTheBuffers) {
  std::mt19937 random(437);
  const Table table = RandomTable(random);
  const std::vector<std::uint8_t> bytes = RandomBytes(random, 400);
  for (std::size_t sourceOffset = 0; sourceOffset < 8; ++sourceOffset) {
    for (std::size_t outOffset = 0; outOffset < 4; ++outOffset) {
      for (std::size_t length = 0; length <= 300; ++length) {
        ExpectGuardedBuffer(table, bytes, sourceOffset, outOffset, length);
      }
    }
  }
}

// Tables equal to zero-extension except in one row of 16 entries, in the low bytes, the high
// bytes or both: the vector kernels then look up only the few table parts that differ.
TEST_P(KernelTest, TablesDifferingFromZeroExtensionInOneRow) {
  std::mt19937 random(28591);
  const std::vector<std::uint8_t> bytes = RandomBytes(random, 1000);
  Table zeroExtension;
  for (std::size_t b = 0; b < zeroExtension.size(); ++b) zeroExtension[b] = static_cast<char16_t>(b);
  ExpectExactBuffer(zeroExtension, bytes.data(), bytes.size());
  for (int row = 0; row < 16; ++row) {
    for (const char16_t changedBits : {char16_t{0x0055}, char16_t{0x2500}, char16_t{0xFFFF}}) {
      SCOPED_TRACE(testing::Message() << "row " << row << ", bits " << static_cast<int>(changedBits));
      Table table = zeroExtension;
      for (int n = 0; n < 16; ++n) table[16 * row + n] ^= changedBits;
      ExpectExactBuffer(table, bytes.data(), bytes.size());
    }
  }
}

// Mostly ASCII with a few upper-half bytes (accented letters) in every 64: the vector kernels take
// another way where such bytes are few. Every count from none to past where that way ends,
// with the first and last byte of each 64 among them, at starts that move the 64s against the
// kernels' passes.
TEST_P(KernelTest, FewUpperHalfBytesAmongAscii) {
  std::mt19937 random(1250);
  const Table table = RandomTable(random);
  std::uniform_int_distribution<int> ascii(0, 127);
  std::uniform_int_distribution<int> upper(128, 255);
  for (std::size_t perSixtyFour = 0; perSixtyFour <= 12; ++perSixtyFour) {
    SCOPED_TRACE(testing::Message() << perSixtyFour << " upper-half bytes per 64");
    std::vector<std::uint8_t> bytes(1024 + 64);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(ascii(random));
    for (std::size_t start = 0; start + 64 <= bytes.size(); start += 64) {
      std::vector<std::size_t> positions(64);
      for (std::size_t p = 0; p < positions.size(); ++p) positions[p] = p;
      std::shuffle(positions.begin() + 1, positions.end() - 1, random);
      std::rotate(positions.begin() + 1, positions.end() - 1, positions.end());  // 0, 63, the rest
      for (std::size_t n = 0; n < perSixtyFour; ++n) {
        bytes[start + positions[n]] = static_cast<std::uint8_t>(upper(random));
      }
    }
    for (const std::size_t sourceOffset : {0, 1, 31, 64}) ExpectGuardedBuffer(table, bytes, sourceOffset, 0, 1000);
  }
}

// Copies of a prepared table, by construction and by assignment, wherever they lie relative to
// a cache line, convert as the original does.
TEST_P(KernelTest, TableCopiesAtEveryAlignment) {
  std::mt19937 random(1047);
  const Table table = RandomTable(random);
  const std::vector<std::uint8_t> bytes = RandomBytes(random, 300);
  const KernelTable original = MakeKernelTable(table);
  alignas(64) static unsigned char storage[sizeof(KernelTable) + 64];
  for (std::size_t offset = 0; offset < 64; offset += alignof(KernelTable)) {
    SCOPED_TRACE(offset);
    KernelTable* copy = new (storage + offset) KernelTable(original);
    std::vector<char16_t> out(bytes.size());
    Convert()(*copy, bytes.data(), bytes.size(), out.data());
    EXPECT_EQ(out, ReferenceUnits(table, bytes.data(), bytes.size())) << "copy-constructed";
    *copy = MakeKernelTable(RandomTable(random));
    *copy = original;
    Convert()(*copy, bytes.data(), bytes.size(), out.data());
    EXPECT_EQ(out, ReferenceUnits(table, bytes.data(), bytes.size())) << "assigned";
    copy->~KernelTable();
  }
}

TEST_P(KernelTest, LargeInputs) {
  std::mt19937 random(20866);
  const Table table = RandomTable(random);
  for (const std::size_t length : {std::size_t{4096}, std::size_t{65536 + 13}, std::size_t{(1u << 20) + 63}}) {
    const std::vector<std::uint8_t> bytes = RandomBytes(random, length + 7);
    ExpectGuardedBuffer(table, bytes, 7, 1, length);
  }
}

// Tables that keep the lower half as zero-extension but for a few bytes (a mapping file giving
// a control code a symbol): kernels that look up only the upper half put those few right, up
// to their limit, and look the lower half up past it. The first and last byte of the half are
// among the changed ones.
TEST_P(KernelTest, TablesChangingFewAsciiBytes) {
  std::mt19937 random(21);
  const std::vector<std::uint8_t> bytes = RandomBytes(random, 1000);
  Table table;
  for (std::size_t b = 0; b < table.size(); ++b) table[b] = static_cast<char16_t>(b < 128 ? b : 0x2500 + b);
  ExpectExactBuffer(table, bytes.data(), bytes.size());
  for (const std::uint8_t changed : {0, 127, 21, 64, 63, 100}) {
    SCOPED_TRACE(testing::Message() << "byte " << int{changed} << " changed too");
    table[changed] = static_cast<char16_t>(0x00A7 + changed);
    ExpectExactBuffer(table, bytes.data(), bytes.size());
    for (std::size_t length = 0; length <= 70; ++length) ExpectExactBuffer(table, bytes.data() + 3, length);
  }
}

// Tables for the kernels' other operations: every code page, one whose entries all lie below
// 256 (the Latin-1 kind), random ones, and ones with surrogates and the largest code units.
std::vector<Table> OperationTables() {
  std::vector<Table> tables;
  for (const CodePageInfo& page : SupportedCodePages()) tables.push_back(page.byteToCodeUnit);
  std::mt19937 random(1200);
  Table latin1;
  for (std::size_t b = 0; b < latin1.size(); ++b) latin1[b] = static_cast<char16_t>(b ^ 0x80);
  latin1[21] = 0xA7;
  tables.push_back(latin1);
  for (int round = 0; round < 3; ++round) tables.push_back(RandomTable(random));
  Table high = tables.front();
  high[0x80] = 0xFFFF;
  high[0x81] = 0xD800;
  high[0x82] = 0xDFFF;
  high[5] = 0xFFFE;
  tables.push_back(high);
  return tables;
}

// The largest entry among the bytes present and the narrowing to low bytes (which finds the
// largest too), against plain loops,
// for every length up to 200 at unaligned starts, and for inputs holding one large byte at
// every place of their last 64 (where a vector kernel's tail lies).
TEST_P(KernelTest, MaxEntryAndNarrowingMatchPlainLoops) {
  std::mt19937 random(1251);
  const std::vector<std::uint8_t> bytes = RandomBytes(random, 200 + 3);
  for (const Table& table : OperationTables()) {
    const KernelTable prepared = MakeKernelTable(table);
    const auto check = [&](const std::uint8_t* source, std::size_t length) {
      const std::vector<char16_t> units = ReferenceUnits(table, source, length);
      const char16_t max = units.empty() ? 0 : *std::max_element(units.begin(), units.end());
      EXPECT_EQ(Kernel().maxEntry(prepared, source, length), max) << "length " << length;
      constexpr std::uint8_t kGuard = 0xA5;
      std::vector<std::uint8_t> narrowed(length + 16, kGuard);
      EXPECT_EQ(Kernel().narrow(prepared, source, length, narrowed.data()), max) << "length " << length;
      EXPECT_TRUE(std::equal(units.begin(), units.end(), narrowed.begin(),
                             [](char16_t unit, std::uint8_t byte) { return (unit & 0xFF) == byte; }))
          << "length " << length;
      EXPECT_TRUE(std::all_of(narrowed.begin() + static_cast<std::ptrdiff_t>(length), narrowed.end(),
                              [](std::uint8_t b) { return b == kGuard; }))
          << "wrote past the output, length " << length;
    };
    for (std::size_t offset = 0; offset < 4; ++offset) {
      for (std::size_t length = 0; length + offset <= bytes.size() && length <= 200; ++length) {
        check(bytes.data() + offset, length);
      }
    }
    // Plain bytes but one whose entry is the largest of the table.
    const auto largest = static_cast<std::uint8_t>(std::max_element(table.begin(), table.end()) - table.begin());
    const auto smallest = static_cast<std::uint8_t>(std::min_element(table.begin(), table.end()) - table.begin());
    for (std::size_t at = 100; at < 164; ++at) {
      std::vector<std::uint8_t> plain(164, smallest);
      plain[at] = largest;
      check(plain.data(), plain.size());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernel, KernelTest, testing::ValuesIn(Testing::KernelNames()), Testing::EachKernel::Name);

TEST(KernelSelection, ScalarIsAlwaysThereAndFirst) {
  const std::vector<KernelInfo> kernels = SupportedKernels();
  ASSERT_FALSE(kernels.empty());
  EXPECT_EQ(kernels.front().name, "scalar");
  EXPECT_EQ(FindSupportedKernel("no-such-kernel"), nullptr);
}

// VERSION6_KERNEL asks for a kernel by name: a supported one is taken, and anything else (unset,
// unknown, one this CPU lacks) gives the fastest supported one.
TEST(KernelSelection, RequestedKernelWhereSupportedElseTheFastest) {
  const std::string_view fastest = SupportedKernels().back().name;
  EXPECT_EQ(ChooseKernel(nullptr).name, fastest);
  EXPECT_EQ(ChooseKernel("").name, fastest);
  EXPECT_EQ(ChooseKernel("no-such-kernel").name, fastest);
  for (const BuiltKernel& built : BuiltKernels()) {
    const std::string name(built.kernel.name);
    EXPECT_EQ(ChooseKernel(name.c_str()).name, built.lacking.empty() ? built.kernel.name : fastest) << name;
  }
  const char* requested = std::getenv("VERSION6_KERNEL");
  EXPECT_EQ(SelectedKernel().name, ChooseKernel(requested).name) << "what this process's environment asks";
}

// Forcing a kernel for a test changes the selection until it is lifted.
TEST(KernelSelection, ForcedForTestingUntilLifted) {
  const std::string_view selected = SelectedKernel().name;
  const KernelInfo* scalar = FindSupportedKernel("scalar");
  ASSERT_NE(scalar, nullptr);
  ForceKernelForTesting(scalar);
  EXPECT_EQ(SelectedKernel().name, "scalar");
  ForceKernelForTesting(nullptr);
  EXPECT_EQ(SelectedKernel().name, selected);
}

}  // namespace
}  // namespace Velmo::Version6::Kernels
