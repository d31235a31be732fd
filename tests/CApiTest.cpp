// The C interface: lifecycle, error messages, and the "size needed, written only when it fits"
// contract of both convert functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "EachKernel.h"
#include "TestSupport.h"
#include "velmo/version6/CodePages.h"
#include "velmo/version6/Unicode.h"
#include "velmo/version6/Version6ToWideCharConverter.h"
#include "velmo/version6/version6.h"

namespace Velmo::Version6 {
namespace {

using Testing::AllBytes;
using Testing::Version6Folder;

constexpr std::size_t kFailed = SIZE_MAX;
constexpr char16_t kUnitSentinel = u'#';
constexpr char kByteSentinel = '#';

struct ConverterDeleter {
  void operator()(v6_converter* c) const { v6_converter_free(c); }
};
using ConverterPtr = std::unique_ptr<v6_converter, ConverterDeleter>;

ConverterPtr NewConverter() {
  ConverterPtr c(v6_converter_new());
  EXPECT_NE(c, nullptr);
  return c;
}

// Code page 850 with byte 21 -> U+00A7 and byte 200 -> a lone high surrogate.
class CApi : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.WriteMapping("de", "21\t167\r\n200\t55296\r\n");
    ASSERT_EQ(v6_converter_init(ready.get(), folder.Path8().c_str(), "de", 850), 1) << v6_converter_error(ready.get());
  }

  Version6Folder folder;
  ConverterPtr ready = NewConverter();
};

TEST(CApiLifecycle, NullAndUninitialisedConvertersFailEveryCall) {
  v6_converter_free(nullptr);
  EXPECT_STREQ(v6_converter_error(nullptr), "");
  EXPECT_EQ(v6_converter_init(nullptr, "/v6", "de", 850), 0);

  const ConverterPtr fresh = NewConverter();
  EXPECT_STREQ(v6_converter_error(fresh.get()), "");
  const std::uint8_t text[] = {'A'};
  char16_t units[4];
  char bytes[4];
  for (const v6_converter* c : {static_cast<const v6_converter*>(nullptr), static_cast<const v6_converter*>(fresh.get())}) {
    EXPECT_EQ(v6_converter_convert_utf16(c, text, 1, units, 4), kFailed);
    EXPECT_EQ(v6_converter_convert_utf8(c, text, 1, bytes, 4), kFailed);
    EXPECT_EQ(v6_converter_convert_utf16(c, nullptr, 0, nullptr, 0), kFailed);
    EXPECT_EQ(v6_converter_convert_to_version6(c, u"A", 1, reinterpret_cast<std::uint8_t*>(bytes), 4, nullptr),
              kFailed);
    EXPECT_EQ(v6_converter_convert_to_version6(c, u"A", 1, nullptr, 0, nullptr), kFailed) << "size query";
    EXPECT_EQ(v6_converter_convert_latin1_to_version6(c, text, 1, reinterpret_cast<std::uint8_t*>(bytes), 4, nullptr),
              kFailed);
    EXPECT_EQ(v6_converter_convert_latin1_to_version6(c, text, 1, nullptr, 0, nullptr), kFailed) << "size query";
  }
}

TEST(CApiLifecycle, FailedInitExplainsWhyAndCanBeRetried) {
  Version6Folder folder;
  folder.WriteMapping("bad", "1\t2\n7\t70000\n");
  struct Case {
    const char* description;
    const char* path;
    const char* language;
    std::int32_t codePage;
    v6_init_error code;
    std::string expectedInMessage;
    std::string file;  // expected v6_converter_error_file
    std::uint64_t line;
  };
  const std::string path = folder.Path8();
  const std::string missing = Testing::Utf8(folder.Path() / "FONTS" / "V6DataToWideChar_xx.ASC");
  const std::string bad = Testing::Utf8(folder.Path() / "FONTS" / "V6DataToWideChar_bad.ASC");
  const Case cases[] = {
      {"no mapping file", path.c_str(), "xx", 850, V6_INIT_FILE_NOT_FOUND,
       "mapping file not found: " + Testing::Utf8(folder.Path() / "FONTS") +
           " holds no file for this language; it holds the languages bad",
       missing, 0},
      {"unsupported code page", path.c_str(), "de", 1, V6_INIT_UNSUPPORTED_CODE_PAGE,
       "code page 1 is not supported", "", 0},
      {"invalid UTF-8", "\xff", "de", 850, V6_INIT_INVALID_ARGUMENT, "invalid argument", "", 0},
      {"unsafe language code", path.c_str(), "../de", 850, V6_INIT_UNSAFE_LANGUAGE_CODE, "language code", "", 0},
      {"value out of range", path.c_str(), "bad", 850, V6_INIT_VALUE_OUT_OF_RANGE, bad + ":2:", bad, 2},
      {"null path and language", nullptr, nullptr, 850, V6_INIT_FILE_NOT_FOUND, "mapping file not found",
       Testing::Utf8(std::filesystem::path("/FONTS/V6DataToWideChar_.ASC").make_preferred()), 0},
  };
  const ConverterPtr c = NewConverter();
  for (const Case& test : cases) {
    SCOPED_TRACE(test.description);
    EXPECT_EQ(v6_converter_init(c.get(), test.path, test.language, test.codePage), 0);
    EXPECT_NE(std::string(v6_converter_error(c.get())).find(test.expectedInMessage), std::string::npos)
        << v6_converter_error(c.get());
    EXPECT_EQ(v6_converter_error_code(c.get()), test.code);
    EXPECT_EQ(v6_converter_error_file(c.get()), test.file);
    EXPECT_EQ(v6_converter_error_line(c.get()), test.line);
  }
  folder.WriteMapping("de", "21\t167\n");
  EXPECT_EQ(v6_converter_init(c.get(), folder.Path8().c_str(), "de", 850), 1);
  EXPECT_STREQ(v6_converter_error(c.get()), "");
  EXPECT_EQ(v6_converter_error_code(c.get()), V6_INIT_OK);
  EXPECT_STREQ(v6_converter_error_file(c.get()), "");
}

TEST(CApiLifecycle, NullConverterHasNoOutcomeAndNoTable) {
  EXPECT_EQ(v6_converter_error_code(nullptr), V6_INIT_OK);
  EXPECT_STREQ(v6_converter_error_file(nullptr), "");
  EXPECT_EQ(v6_converter_error_line(nullptr), 0u);
  EXPECT_EQ(v6_converter_init_utf16(nullptr, u"/v6", u"de", 850), 0);
  std::array<char16_t, 256> table;
  table.fill(kUnitSentinel);
  EXPECT_EQ(v6_converter_table(nullptr, table.data()), 0);
  const ConverterPtr fresh = NewConverter();
  EXPECT_EQ(v6_converter_table(fresh.get(), table.data()), 0);
  EXPECT_EQ(table[0], kUnitSentinel);
  v6_converter_free(nullptr);
}

// An installation folder whose names have letters outside ASCII and outside any single ANSI code
// page, as C:\Daten\Größe\V6 would be: every Init form opens its mapping file, the UTF-8 forms
// taking UTF-8 on every system (on Windows the name reaches the file system as UTF-16).
TEST(CApiLifecycle, NonAsciiInstallationFolderThroughEveryInit) {
  Testing::TempFolder folder;
  const std::string relative = "Daten/Gr\u00F6\u00DFe \u0395\u03BB\u03BB\u03AC\u03B4\u03B1 \u4E2D\u6587/V6";
  folder.Write(Testing::Utf8Path(relative + "/FONTS/V6DataToWideChar_de.ASC"), "21\t167\n");
  const std::string utf8 = folder.Path8() + "/" + relative;
  std::u16string utf16;
  ASSERT_TRUE(AppendUtf8AsUtf16(utf8, utf16));

  Version6ToWideCharConverter fromUtf8;
  ASSERT_TRUE(fromUtf8.Init(utf8, "de", 850)) << fromUtf8.LastInitReport().Message();
  Version6ToWideCharConverter fromUtf16;
  ASSERT_TRUE(fromUtf16.Init(utf16.c_str(), u"de", 850)) << fromUtf16.LastInitReport().Message();
  const ConverterPtr cFromUtf8 = NewConverter();
  ASSERT_EQ(v6_converter_init(cFromUtf8.get(), utf8.c_str(), "de", 850), 1) << v6_converter_error(cFromUtf8.get());
  const ConverterPtr cFromUtf16 = NewConverter();
  ASSERT_EQ(v6_converter_init_utf16(cFromUtf16.get(), utf16.c_str(), u"de", 850), 1)
      << v6_converter_error(cFromUtf16.get());

  const std::uint8_t marker = 21;  // U+00A7 by the mapping file
  std::u16string converted;
  ASSERT_TRUE(fromUtf8.Convert(&marker, 1, converted));
  EXPECT_EQ(converted, u"\u00A7");
  ASSERT_TRUE(fromUtf16.Convert(&marker, 1, converted));
  EXPECT_EQ(converted, u"\u00A7");
  for (const ConverterPtr* c : {&cFromUtf8, &cFromUtf16}) {
    std::array<char16_t, 256> table{};
    ASSERT_EQ(v6_converter_table(c->get(), table.data()), 1);
    EXPECT_EQ(table[21], u'\u00A7');
  }

  // A failure names the file in UTF-8.
  const ConverterPtr missing = NewConverter();
  EXPECT_EQ(v6_converter_init(missing.get(), utf8.c_str(), "fr", 850), 0);
  EXPECT_NE(std::string(v6_converter_error_file(missing.get())).find("Gr\u00F6\u00DFe \u0395"), std::string::npos)
      << v6_converter_error_file(missing.get());
}

// UTF-16 names reach the file system unchanged, and resolve like their UTF-8 form.
TEST(CApiLifecycle, Utf16InitOpensTheSameFileAsUtf8) {
  Testing::TempFolder folder;
  const std::filesystem::path installation =
      folder.Write(Testing::Utf8Path("Gr\u00F6\u00DFe/FONTS/V6DataToWideChar_de.ASC"), "21\t167\n")
                                                 .parent_path()
                                                 .parent_path();
  std::u16string path;
  ASSERT_TRUE(AppendUtf8AsUtf16(Testing::Utf8(installation), path));
  path += u"\\";  // a trailing backslash gets no second one
  const ConverterPtr c = NewConverter();
  ASSERT_EQ(v6_converter_init_utf16(c.get(), path.c_str(), u"de", 850), 1) << v6_converter_error(c.get());
  std::array<char16_t, 256> table{};
  ASSERT_EQ(v6_converter_table(c.get(), table.data()), 1);
  EXPECT_EQ(table[21], u'\u00A7');
  EXPECT_EQ(table[0x81], u'\u00FC');

  const ConverterPtr lone = NewConverter();
  const char16_t loneSurrogate[] = {u'/', 0xD800, 0};
  EXPECT_EQ(v6_converter_init_utf16(lone.get(), loneSurrogate, u"de", 850), 0);
  EXPECT_EQ(v6_converter_error_code(lone.get()), V6_INIT_INVALID_ARGUMENT);
}

// Skipped mapping file lines reach C callers: a file saved as UTF-16 reads with every line
// skipped, which a caller must be able to notice.
TEST(CApiLifecycle, SkippedLinesAreReportedAfterInit) {
  struct Case {
    const char* name;
    std::string mapping;
    std::uint64_t count;
    std::uint64_t first;
  };
  const std::string utf16Pair("\xFF\xFE" "2\0" "1\0" "\t\0" "1\0" "6\0" "7\0" "\r\0\n\0", 18);
  const Case cases[] = {
      {"clean", "21\t167\r\n\r\n22\t168\r\n", 0, 0},
      {"text between pairs", "21\t167\r\nnot a pair\r\n22\r\n23\t169\r\n", 2, 2},
      // The NUL that follows the last newline's byte makes a third line.
      {"saved as UTF-16", utf16Pair + utf16Pair, 3, 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Version6Folder folder;
    folder.WriteMapping("de", test.mapping);
    const ConverterPtr c = NewConverter();
    ASSERT_EQ(v6_converter_init(c.get(), folder.Path8().c_str(), "de", 850), 1) << v6_converter_error(c.get());
    EXPECT_EQ(v6_converter_skipped_line_count(c.get()), test.count);
    EXPECT_EQ(v6_converter_first_skipped_line(c.get()), test.first);
    // A refused second init keeps the first one's report.
    EXPECT_EQ(v6_converter_init(c.get(), folder.Path8().c_str(), "xx", 850), 0);
    EXPECT_EQ(v6_converter_skipped_line_count(c.get()), test.count);
  }
  EXPECT_EQ(v6_converter_skipped_line_count(nullptr), 0u);
  EXPECT_EQ(v6_converter_first_skipped_line(nullptr), 0u);
}

TEST_F(CApi, SecondInitFailsAndLeavesTheConverterReady) {
  EXPECT_EQ(v6_converter_init(ready.get(), folder.Path8().c_str(), "de", 1252), 0);
  EXPECT_STREQ(v6_converter_error(ready.get()), "the converter is already initialised");
  const std::uint8_t text[] = {21};
  char16_t unit = 0;
  EXPECT_EQ(v6_converter_convert_utf16(ready.get(), text, 1, &unit, 1), 1u);
  EXPECT_EQ(unit, u'\u00A7');
}

TEST_F(CApi, ConvertUtf16MatchesTheClassOnEveryByte) {
  Version6ToWideCharConverter reference;
  ASSERT_TRUE(reference.Init(folder.Path().string(), "de", 850));
  const std::vector<std::uint8_t> bytes = AllBytes();
  std::u16string expected;
  ASSERT_TRUE(reference.Convert(bytes, expected));

  std::u16string units(bytes.size(), kUnitSentinel);
  EXPECT_EQ(v6_converter_convert_utf16(ready.get(), bytes.data(), bytes.size(), units.data(), units.size()),
            bytes.size());
  EXPECT_EQ(units, expected);
}

// Each case converts `text` into a buffer of `room` units (a null buffer when `room` is 0).
struct BufferCase {
  const char* description;
  std::vector<std::uint8_t> text;
  std::size_t room;
  std::u16string utf16;      // the full result
  std::size_t utf8Needed;    // kFailed for a lone surrogate
  std::string utf8;          // the full result, when there is one
};

const BufferCase kBufferCases[] = {
    {"empty", {}, 0, u"", 0, ""},
    {"size query", {'A', 0x80}, 0, u"A\u00C7", 3, "A\xC3\x87"},
    {"exact fit for UTF-16 only", {'A', 0x80}, 2, u"A\u00C7", 3, "A\xC3\x87"},
    {"room to spare", {'A', 0x80}, 8, u"A\u00C7", 3, "A\xC3\x87"},
    {"one unit short", {'A', 'B', 'C'}, 2, u"ABC", 3, "ABC"},
    {"mapped byte", {21}, 4, u"\u00A7", 2, "\xC2\xA7"},
    {"NUL byte is converted, not a terminator", {'A', 0, 'B'}, 3, std::u16string(u"A\0B", 3), 3,
     std::string("A\0B", 3)},
    {"lone surrogate", {'A', 200}, 8, u"A\xD800", kFailed, ""},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BufferCase& test, std::ostream* out) { *out << test.description; }

class CApiBuffers : public CApi, public ::testing::WithParamInterface<BufferCase> {};

TEST_P(CApiBuffers, Utf16WritesOnlyWhenTheWholeResultFits) {
  const BufferCase& test = GetParam();
  std::u16string out(test.room, kUnitSentinel);
  EXPECT_EQ(v6_converter_convert_utf16(ready.get(), test.text.data(), test.text.size(),
                                       test.room > 0 ? out.data() : nullptr, test.room),
            test.utf16.size());
  if (test.utf16.size() <= test.room) {
    EXPECT_EQ(out.substr(0, test.utf16.size()), test.utf16);
  } else {
    EXPECT_EQ(out, std::u16string(test.room, kUnitSentinel));
  }
}

TEST_P(CApiBuffers, Utf8WritesOnlyWhenTheWholeResultFits) {
  const BufferCase& test = GetParam();
  std::string out(test.room, kByteSentinel);
  const std::size_t needed = v6_converter_convert_utf8(ready.get(), test.text.data(), test.text.size(),
                                                       test.room > 0 ? out.data() : nullptr, test.room);
  EXPECT_EQ(needed, test.utf8Needed);
  if (needed == kFailed) return;  // the buffer's content is unspecified then
  if (needed <= test.room) {
    EXPECT_EQ(out.substr(0, needed), test.utf8);
  } else {
    EXPECT_EQ(out, std::string(test.room, kByteSentinel));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CApiBuffers, ::testing::ValuesIn(kBufferCases),
                         [](const auto& info) { return Testing::TestName(info.param.description); });

TEST_F(CApi, NullSourceCountsAsEmpty) {
  EXPECT_EQ(v6_converter_convert_utf16(ready.get(), nullptr, 5, nullptr, 0), 0u);
  EXPECT_EQ(v6_converter_convert_utf8(ready.get(), nullptr, 5, nullptr, 0), 0u);
}

TEST_F(CApi, NullOutputWithRoomIsOnlyASizeQuery) {
  const std::uint8_t text[] = {'A', 'B'};
  EXPECT_EQ(v6_converter_convert_utf16(ready.get(), text, 2, nullptr, 100), 2u);
  EXPECT_EQ(v6_converter_convert_utf8(ready.get(), text, 2, nullptr, 100), 2u);
}

// The way back, compared with the class: U+00A7 comes from the mapping file (byte 21), U+20AC
// has no byte in code page 850.
TEST_F(CApi, ConvertToVersion6MatchesTheClassAndWritesOnlyWhenItFits) {
  Version6ToWideCharConverter reference;
  ASSERT_TRUE(reference.Init(folder.Path().string(), "de", 850));
  const std::u16string text = u"A§€ü€";
  std::string expected;
  ReverseStats expectedStats;
  ASSERT_TRUE(reference.ConvertToVersion6(text, expected, &expectedStats));
  ASSERT_EQ(expectedStats.unrepresentable, 2u);

  std::string tooSmall(text.size() - 1, kByteSentinel);
  v6_reverse_stats stats{99, 99};
  EXPECT_EQ(v6_converter_convert_to_version6(ready.get(), text.data(), text.size(),
                                             reinterpret_cast<std::uint8_t*>(tooSmall.data()), tooSmall.size(), &stats),
            expected.size());
  EXPECT_EQ(tooSmall, std::string(text.size() - 1, kByteSentinel));
  EXPECT_EQ(stats.unrepresentable, 99u) << "stats are set only with the result";

  std::string out(text.size(), kByteSentinel);
  EXPECT_EQ(v6_converter_convert_to_version6(ready.get(), text.data(), text.size(),
                                             reinterpret_cast<std::uint8_t*>(out.data()), out.size(), &stats),
            expected.size());
  EXPECT_EQ(out, expected);
  EXPECT_EQ(stats.unrepresentable, expectedStats.unrepresentable);
  EXPECT_EQ(stats.first_unrepresentable, expectedStats.firstUnrepresentable);

  EXPECT_EQ(v6_converter_convert_to_version6(ready.get(), nullptr, 5, nullptr, 0, nullptr), 0u) << "null is empty";
}

// The way back from Latin-1 gives what the way back from UTF-16 gives for the same characters,
// all 256 of them (U+00A7 from the mapping file, U+0015 whose byte it took, characters code page
// 850 lacks), with the same contract: written only when it fits, stats only with the result.
TEST_F(CApi, Latin1ToVersion6MatchesTheWayBackFromUtf16) {
  const std::vector<std::uint8_t> text = AllBytes();
  const std::u16string wide(text.begin(), text.end());
  std::vector<std::uint8_t> expected(text.size());
  v6_reverse_stats expectedStats{};
  ASSERT_EQ(v6_converter_convert_to_version6(ready.get(), wide.data(), wide.size(), expected.data(), expected.size(),
                                             &expectedStats),
            text.size());
  ASSERT_GT(expectedStats.unrepresentable, 0u);

  std::vector<std::uint8_t> tooSmall(text.size() - 1, kByteSentinel);
  v6_reverse_stats stats{99, 99};
  EXPECT_EQ(v6_converter_convert_latin1_to_version6(ready.get(), text.data(), text.size(), tooSmall.data(),
                                                    tooSmall.size(), &stats),
            text.size());
  EXPECT_EQ(tooSmall, std::vector<std::uint8_t>(text.size() - 1, kByteSentinel));
  EXPECT_EQ(stats.unrepresentable, 99u) << "stats are set only with the result";

  std::vector<std::uint8_t> out(text.size(), kByteSentinel);
  EXPECT_EQ(
      v6_converter_convert_latin1_to_version6(ready.get(), text.data(), text.size(), out.data(), out.size(), &stats),
      text.size());
  EXPECT_EQ(out, expected);
  EXPECT_EQ(stats.unrepresentable, expectedStats.unrepresentable);
  EXPECT_EQ(stats.first_unrepresentable, expectedStats.first_unrepresentable);

  EXPECT_EQ(v6_converter_convert_latin1_to_version6(ready.get(), nullptr, 5, nullptr, 0, nullptr), 0u)
      << "null is empty";
}

// Code points: code page 850 with byte 21 -> U+00A7 and 213 -> U+20AC; `pairs` also maps 200 /
// 201 to the high / low surrogate of U+1F600, so that it joins pairs; `plain` cannot form any.
// Each test runs once per kernel.
class CApiCodePointConverters : public Testing::WithKernel {
 protected:
  void SetUp() override {
    WithKernel::SetUp();
    if (IsSkipped()) return;
    folder.WriteMapping("de", "21\t167\r\n213\t8364\r\n200\t55357\r\n201\t56832\r\n");
    folder.WriteMapping("fr", "21\t167\r\n213\t8364\r\n");
    ASSERT_EQ(v6_converter_init(pairs.get(), folder.Path8().c_str(), "de", 850), 1) << v6_converter_error(pairs.get());
    ASSERT_EQ(v6_converter_init(plain.get(), folder.Path8().c_str(), "fr", 850), 1) << v6_converter_error(plain.get());
  }

  // The code points of `text` in units of `unitSize` bytes, widened to char32_t for comparison.
  static std::size_t Convert(const v6_converter* c, const std::vector<std::uint8_t>& text, std::size_t room,
                             std::size_t unitSize, std::u32string& out, std::uint32_t* max) {
    std::vector<std::uint8_t> buffer(room * unitSize, 0xEE);
    void* const target = room > 0 ? buffer.data() : nullptr;
    const std::size_t result =
        v6_converter_convert_code_points(c, text.data(), text.size(), target, room, unitSize, max);
    out.clear();
    for (std::size_t i = 0; i < room; ++i) out += Testing::LoadUnit(buffer.data() + i * unitSize, unitSize);
    return result;
  }

  Version6Folder folder;
  ConverterPtr pairs = NewConverter();
  ConverterPtr plain = NewConverter();
};

class CApiCodePoints : public CApiCodePointConverters, public ::testing::WithParamInterface<std::string> {
 protected:
  std::string KernelName() const override { return GetParam(); }
};
INSTANTIATE_TEST_SUITE_P(Kernel, CApiCodePoints, ::testing::ValuesIn(Testing::KernelNames()),
                         Testing::EachKernel::Name);

// Each case converts `text` into `unitSize`-byte units with room for exactly the result.
struct CodePointCase {
  const char* description;
  std::vector<std::uint8_t> text;
  std::size_t unitSize;
  std::u32string codePoints;  // the full result
  bool fits;                  // whether every code point fits in unitSize bytes
};

const CodePointCase kCodePointCases[] = {
    {"ASCII in one byte", {'A', 'b'}, 1, U"Ab", true},
    {"Latin-1 in one byte", {'A', 0x81, 21}, 1, U"A\u00FC\u00A7", true},
    {"a unit above 255 does not fit one byte", {'A', 213}, 1, U"A\u20AC", false},
    {"a unit above 255 in two bytes", {'A', 213}, 2, U"A\u20AC", true},
    {"a surrogate pair is one code point", {'A', 200, 201, 'B'}, 4, U"A\U0001F600B", true},
    {"a surrogate pair does not fit two bytes", {200, 201}, 2, U"\U0001F600", false},
    {"a lone high surrogate at the end stays", {'A', 200}, 2, U"A\xD83D", true},
    {"low before high: two lone surrogates", {201, 200}, 2, U"\xDE00\xD83D", true},
    {"empty", {}, 4, U"", true},
};

void PrintTo(const CodePointCase& test, std::ostream* out) { *out << test.description; }

class CApiCodePointCases : public CApiCodePointConverters,
                           public ::testing::WithParamInterface<std::tuple<std::string, CodePointCase>> {
 protected:
  std::string KernelName() const override { return std::get<0>(GetParam()); }
};

// Text without surrogates converts alike on both converters (each takes its own way).
TEST_P(CApiCodePointCases, CountMaximumAndUnits) {
  const CodePointCase& test = std::get<1>(GetParam());
  const bool surrogates =
      std::any_of(test.text.begin(), test.text.end(), [](std::uint8_t b) { return b == 200 || b == 201; });
  const std::uint32_t expectedMax =
      test.codePoints.empty() ? 0 : *std::max_element(test.codePoints.begin(), test.codePoints.end());
  for (const v6_converter* c : {pairs.get(), surrogates ? pairs.get() : plain.get()}) {
    std::u32string out;
    std::uint32_t max = 99;
    EXPECT_EQ(Convert(c, test.text, 0, test.unitSize, out, &max), test.codePoints.size()) << "size query";
    EXPECT_EQ(max, expectedMax);

    // Writing with the largest asked for too (one pass, for one byte per code point), and
    // without.
    for (std::uint32_t* writtenMax : {&max, static_cast<std::uint32_t*>(nullptr)}) {
      max = 99;
      const std::size_t written = Convert(c, test.text, test.codePoints.size(), test.unitSize, out, writtenMax);
      if (!test.fits) {
        // Found while writing: at least a code point that does not fit.
        if (writtenMax != nullptr) {
          EXPECT_GE(max, test.unitSize == 1 ? 0x100u : 0x10000u);
        }
        EXPECT_EQ(written, kFailed);
        continue;
      }
      if (writtenMax != nullptr) {
        EXPECT_EQ(max, expectedMax) << "found while writing";
      }
      EXPECT_EQ(written, test.codePoints.size());
      EXPECT_EQ(out, test.codePoints);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CApiCodePointCases,
                         ::testing::Combine(::testing::ValuesIn(Testing::KernelNames()),
                                            ::testing::ValuesIn(kCodePointCases)),
                         [](const auto& info) {
                           return std::get<0>(info.param) + "_" + Testing::TestName(std::get<1>(info.param).description);
                         });

TEST_P(CApiCodePoints, WritesNothingWithoutRoomForEveryCodePoint) {
  std::u32string out;
  EXPECT_EQ(Convert(pairs.get(), {'A', 200, 201, 'B'}, 2, 4, out, nullptr), 3u);
  EXPECT_EQ(out, std::u32string(2, 0xEEEEEEEE));
}

TEST_P(CApiCodePoints, RejectsOtherUnitSizesAndUnreadyConverters) {
  const std::uint8_t text[] = {'A'};
  char32_t out[1];
  EXPECT_EQ(v6_converter_convert_code_points(pairs.get(), text, 1, out, 1, 3, nullptr), kFailed);
  EXPECT_EQ(v6_converter_convert_code_points(nullptr, text, 1, out, 1, 4, nullptr), kFailed);
  // Not ready: never initialised, or after a failed init; also a size query (no output), with
  // or without the largest code point asked for, which makes no conversion pass.
  const ConverterPtr fresh = NewConverter();
  const ConverterPtr failed = NewConverter();
  ASSERT_EQ(v6_converter_init(failed.get(), "/nonexistent", "de", 850), 0);
  for (v6_converter* unready : {fresh.get(), failed.get()}) {
    for (const std::size_t unitSize : {1u, 2u, 4u}) {
      std::uint32_t max = 0;
      EXPECT_EQ(v6_converter_convert_code_points(unready, text, 1, out, 1, unitSize, nullptr), kFailed);
      EXPECT_EQ(v6_converter_convert_code_points(unready, text, 1, nullptr, 0, unitSize, nullptr), kFailed);
      EXPECT_EQ(v6_converter_convert_code_points(unready, text, 1, nullptr, 0, unitSize, &max), kFailed);
      EXPECT_EQ(v6_converter_convert_code_points(unready, nullptr, 0, nullptr, 0, unitSize, nullptr), kFailed);
    }
  }
}

// Long text is converted in chunks: pairs that straddle a chunk's end must still join. The
// reference joins the pairs of the UTF-16 conversion.
TEST_P(CApiCodePoints, LongTextMatchesTheJoinedUtf16Conversion) {
  std::vector<std::uint8_t> text;
  for (std::size_t i = 0; text.size() < 20000; ++i) {
    text.push_back(static_cast<std::uint8_t>('a' + i % 26));
    if (i % 7 == 0) text.insert(text.end(), {200, 201});  // pairs at every offset modulo 8
    if (i % 11 == 0) text.push_back(200);                 // and lone surrogates
  }
  std::u16string units(text.size(), 0);
  ASSERT_EQ(v6_converter_convert_utf16(pairs.get(), text.data(), text.size(), units.data(), units.size()),
            text.size());
  std::u32string expected;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const bool pair = IsHighSurrogate(units[i]) && i + 1 < units.size() && IsLowSurrogate(units[i + 1]);
    expected += pair ? CombineSurrogates(units[i], units[i + 1]) : char32_t{units[i]};
    i += pair ? 1 : 0;
  }
  std::u32string out;
  EXPECT_EQ(Convert(pairs.get(), text, text.size(), 4, out, nullptr), expected.size());
  EXPECT_EQ(out.substr(0, expected.size()), expected);
}

// Without pairs, long text goes through the chunks too: one unit above 255 in the last chunk
// must still be found, and the largest code point is that of the whole text.
TEST_P(CApiCodePoints, LongTextFindsTheLargestCodePointInTheLastChunk) {
  std::vector<std::uint8_t> text(20000, 0x81);  // u-umlaut
  std::u32string out;
  std::uint32_t max = 0;
  EXPECT_EQ(Convert(plain.get(), text, text.size(), 1, out, &max), text.size());
  EXPECT_EQ(max, 0xFCu);
  EXPECT_EQ(out, std::u32string(text.size(), U'\u00FC'));

  text.back() = 213;  // euro sign
  EXPECT_EQ(Convert(plain.get(), text, 0, 1, out, &max), text.size());
  EXPECT_EQ(max, 0x20ACu);
  EXPECT_EQ(Convert(plain.get(), text, text.size(), 1, out, nullptr), kFailed);
  max = 0;
  EXPECT_EQ(Convert(plain.get(), text, text.size(), 1, out, &max), kFailed) << "one pass";
  EXPECT_EQ(max, 0x20ACu);
  // One pass that ends at a wide code point early in the text: still at least that one.
  text.back() = 0x81;
  text[100] = 213;
  text[19000] = 0xCD;  // a box drawing character, larger, beyond where the pass ends
  max = 0;
  EXPECT_EQ(Convert(plain.get(), text, text.size(), 1, out, &max), kFailed);
  EXPECT_GE(max, 0x20ACu);
  EXPECT_EQ(Convert(plain.get(), text, 0, 1, out, &max), text.size()) << "size query";
  EXPECT_EQ(max, 0x2550u) << "the size query finds the largest";
}

// The names: every supported page once, in order, with its description and names that lead
// back to it in any case; no name serves two pages.
TEST(CApiCodePages, ListEverySupportedPageWithNamesThatLeadBackToIt) {
  const auto pages = SupportedCodePages();
  std::map<std::string, std::int32_t> owner;
  for (std::size_t index = 0; index < pages.size(); ++index) {
    SCOPED_TRACE(pages[index].number);
    v6_code_page page{};
    ASSERT_EQ(v6_code_page_at(index, &page), 1);
    EXPECT_EQ(page.number, pages[index].number);
    EXPECT_EQ(std::string(page.description), pages[index].name);
    ASSERT_NE(page.names, nullptr);
    std::istringstream names(page.names);
    for (std::string name; std::getline(names, name, ',');) {
      EXPECT_TRUE(!name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
      })) << '"' << name << '"';
      const auto [existing, inserted] = owner.emplace(name, page.number);
      EXPECT_TRUE(inserted) << name << " also names " << existing->second;
      std::string upper = name;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      for (const std::string& spelling : {name, upper}) {
        std::int64_t number = 0;
        EXPECT_EQ(v6_code_page_from_name(spelling.data(), spelling.size(), &number), 1) << spelling;
        EXPECT_EQ(number, page.number) << spelling;
      }
    }
  }
  v6_code_page past{};
  EXPECT_EQ(v6_code_page_at(pages.size(), &past), 0);
  EXPECT_EQ(v6_code_page_at(0, nullptr), 0);
}

// The spellings of CodePageSpellings.tsv, which the bindings' tests read too.
TEST(CApiCodePages, SpellingsGiveTheirPages) {
  std::ifstream table(VERSION6_CODE_PAGE_SPELLINGS, std::ios::binary);
  ASSERT_TRUE(table) << VERSION6_CODE_PAGE_SPELLINGS;
  std::size_t cases = 0;
  for (std::string line; std::getline(table, line);) {
    if (line.starts_with('#')) continue;
    const std::size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const std::string expected = line.substr(0, tab);
    const std::string spelling = line.substr(tab + 1);
    std::int64_t number = 0;
    const int found = v6_code_page_from_name(spelling.data(), spelling.size(), &number);
    EXPECT_EQ(found == 1 ? std::to_string(number) : "-", expected) << '"' << spelling << '"';
    ++cases;
  }
  EXPECT_GT(cases, 0u);
}

TEST(CApiCodePages, NameIsTakenByItsLengthAndNullIsEmpty) {
  EXPECT_EQ(v6_code_page_from_name(nullptr, 0, nullptr), 0);
  EXPECT_EQ(v6_code_page_from_name(nullptr, 5, nullptr), 0);
  const char withNul[] = "cp850\0x";
  std::int64_t number = 0;
  EXPECT_EQ(v6_code_page_from_name(withNul, sizeof withNul - 1, &number), 0) << "a NUL is no separator";
  EXPECT_EQ(v6_code_page_from_name(withNul, 5, &number), 1);
  EXPECT_EQ(number, 850);
  EXPECT_EQ(v6_code_page_from_name("koi8-r", 6, nullptr), 1) << "the number is optional";
}

}  // namespace
}  // namespace Velmo::Version6
