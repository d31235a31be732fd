// The native converter: seeding from every code page, applying mapping files, and Convert.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <array>
#include <memory>
#include <string>

#include "ExpectedWayBack.h"
#include "TestSupport.h"
#include "converter/CVersion6ToWideCharConverter.h"
#include "velmo/version6/CodePages.h"

namespace Velmo::Version6 {

class CVersion6ToWideCharConverterTestPeer {
 public:
  static std::int32_t CodePage(const CVersion6ToWideCharConverter& converter) { return converter.m_nOemCP; }
  static const std::array<std::uint8_t, 65536>& WideCharToOemTable(const CVersion6ToWideCharConverter& converter) {
    return converter.m_WideCharToOem;
  }
};

namespace {

using Testing::AllBytes;
using Testing::TestName;
using Testing::ToUtf16;
using Testing::Version6Folder;

class NativeConverter : public testing::Test {
 protected:
  // Writes the German mapping file and initialises a fresh converter with it.
  bool InitWith(std::string_view mapping, std::int32_t codePage = 850) {
    folder.WriteMapping("de", mapping);
    converter = std::make_unique<CVersion6ToWideCharConverter>();
    return converter->Init(folder.Path16().c_str(), u"de", codePage, &report);
  }

  std::u16string ConvertBytes(std::initializer_list<std::uint8_t> bytes) const {
    std::u16string converted;
    EXPECT_TRUE(converter->Convert(std::data(bytes), bytes.size(), converted));
    return converted;
  }

  // The way back's table as Init left it.
  const std::array<std::uint8_t, 65536>& WayBackTable() const {
    return CVersion6ToWideCharConverterTestPeer::WideCharToOemTable(*converter);
  }

  Version6Folder folder;
  std::unique_ptr<CVersion6ToWideCharConverter> converter;
  InitReport report;
};

// With an empty mapping file both tables hold exactly the code page's values, for every page.
TEST_F(NativeConverter, EmptyMappingFileGivesTheCodePageForEveryPage) {
  for (const CodePageInfo& page : SupportedCodePages()) {
    SCOPED_TRACE(page.number);
    ASSERT_TRUE(InitWith("", page.number)) << report.Message();
    EXPECT_EQ(CVersion6ToWideCharConverterTestPeer::CodePage(*converter), page.number);

    std::u16string converted;
    const auto bytes = AllBytes();
    ASSERT_TRUE(converter->Convert(bytes.data(), bytes.size(), converted));
    ASSERT_EQ(converted.size(), 256u);
    EXPECT_EQ(converted[0], u'\0') << "entry 0 stays 0 after seeding";
    for (int b = 1; b < 256; ++b) ASSERT_EQ(converted[b], page.byteToCodeUnit[b]) << "byte " << b;

    // Code unit -> byte: the byte the page states for it or the lowest byte that has it, else the
    // default character; entry 0 is 0.
    std::array<int, 65536> expected = Testing::ExpectedWayBack(page);
    for (int& byte : expected) byte = byte >= 0 ? byte : page.defaultChar;
    expected[0] = 0;
    const auto& table = WayBackTable();
    for (int u = 0; u < 65536; ++u) ASSERT_EQ(table[u], expected[u]) << "code unit " << u;
  }
}

TEST_F(NativeConverter, CodeUnitsThePageLacksGetTheDefaultCharacterNotALookAlike) {
  ASSERT_TRUE(InitWith("", 437));
  EXPECT_EQ(WayBackTable()[0x0100], '?');  // A with macron; 437 has no best fit for it
  EXPECT_EQ(WayBackTable()[0x00C4], 0x8E);  // A with diaeresis is in 437
  ASSERT_TRUE(InitWith("", 1047));
  EXPECT_EQ(WayBackTable()[0x0100], 0x6F);  // the EBCDIC question mark
}

TEST_F(NativeConverter, MappingLinesOverrideTheCodePage) {
  ASSERT_TRUE(InitWith("21\t167\r\n213\t8364\r\n"));
  EXPECT_EQ(ConvertBytes({'A', 21, 213, 0x81}), u"A\u00a7\u20ac\u00fc");
  EXPECT_EQ(WayBackTable()[0x20AC], 213);
  EXPECT_EQ(WayBackTable()[0x00A7], 21);
  EXPECT_EQ(WayBackTable()[0x0131], 213) << "the page's old code unit still maps back";
}

TEST_F(NativeConverter, LaterLinesWinSeparatelyInEachTable) {
  // Byte 65 is given twice; code unit U+20AC is given to two bytes.
  ASSERT_TRUE(InitWith("65\t1000\n65\t2000\n66\t8364\n67\t8364\n"));
  EXPECT_EQ(ConvertBytes({65, 66, 67}), u"\u07d0\u20ac\u20ac");
  EXPECT_EQ(WayBackTable()[1000], 65) << "no later line gave code unit 1000 another byte";
  EXPECT_EQ(WayBackTable()[2000], 65);
  EXPECT_EQ(WayBackTable()[0x20AC], 67);
}

TEST_F(NativeConverter, ByteZeroCanBeMapped) {
  ASSERT_TRUE(InitWith(""));
  EXPECT_EQ(ConvertBytes({0, 'a', 0}), std::u16string(u"\0a\0", 3)) << "a 0 entry gives U+0000, not an end";
  ASSERT_TRUE(InitWith("0\t167\n"));
  EXPECT_EQ(ConvertBytes({0, 'a', 0}), u"\u00a7a\u00a7");
  EXPECT_EQ(WayBackTable()[0xA7], 0);
}

TEST_F(NativeConverter, LinesWithoutAPairAreSkippedAndReported) {
  // Line 3 has only a byte: it must not take line 2's code unit.
  ASSERT_TRUE(InitWith("; Version 6 mapping\n65\t8364\n67\n\n  \nxyz\n68\t-0\n"));
  EXPECT_EQ(ConvertBytes({65, 67, 68}), std::u16string(u"\u20ac" u"C" u"\0", 3));
  EXPECT_EQ(report.error, InitError::None);
  EXPECT_EQ(report.skippedLineCount, 3u);
  EXPECT_EQ(report.skippedLines, (std::vector<std::uint64_t>{1, 3, 6}));
}

TEST_F(NativeConverter, SkippedLineListIsBounded) {
  std::string mapping;
  for (int i = 0; i < 3000; ++i) mapping += "x\n";
  ASSERT_TRUE(InitWith(mapping));
  EXPECT_EQ(report.skippedLineCount, 3000u);
  ASSERT_EQ(report.skippedLines.size(), InitReport::kMaxListedSkippedLines);
  EXPECT_EQ(report.skippedLines.back(), InitReport::kMaxListedSkippedLines);
}

struct OutOfRangeCase {
  const char* what;
  std::string badLine;
  std::string detail;
};

void PrintTo(const OutOfRangeCase& c, std::ostream* os) { *os << c.what; }

class NativeConverterOutOfRange : public NativeConverter, public testing::WithParamInterface<OutOfRangeCase> {};

// A value with no place in the tables fails Init and names the line, even after good lines.
TEST_P(NativeConverterOutOfRange, FailsInitAtThatLine) {
  EXPECT_FALSE(InitWith("65\t8364\n\n" + GetParam().badLine + "\n66\t67\n"));
  EXPECT_FALSE(converter->IsInitialized());
  EXPECT_EQ(report.error, InitError::ValueOutOfRange);
  EXPECT_EQ(report.line, 3u);
  EXPECT_EQ(report.detail, GetParam().detail);
  EXPECT_EQ(report.Message(), report.mappingFile + ":3: " + GetParam().detail);
  std::u16string converted = u"old";
  EXPECT_FALSE(converter->Convert(AllBytes().data(), 256, converted));
  EXPECT_EQ(converted, u"");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NativeConverterOutOfRange,
    testing::Values(OutOfRangeCase{"byte 256", "256\t65", "byte 256 is out of range (0 to 255)"},
                    OutOfRangeCase{"code unit 65536", "65\t65536", "code unit 65536 is out of range (0 to 65535)"},
                    OutOfRangeCase{"negative byte", "-1\t65", "byte -1 is out of range (0 to 255)"},
                    OutOfRangeCase{"negative code unit", "65\t-1", "code unit -1 is out of range (0 to 65535)"},
                    OutOfRangeCase{"wrapping byte", "4294967361\t65", "byte 4294967361 is out of range (0 to 255)"},
                    OutOfRangeCase{"huge code unit", "65\t99999999999",
                                   "code unit 99999999999 is out of range (0 to 65535)"},
                    OutOfRangeCase{"byte alone", "300", "byte 300 is out of range (0 to 255)"}),
    [](const auto& info) { return TestName(info.param.what); });

TEST_F(NativeConverter, UnsupportedCodePageFailsBeforeTheFileIsLookedAt) {
  for (const std::int32_t codePage : {0, 1, 2, 3, 932, 65001, 20105, -437, 12345}) {
    SCOPED_TRACE(codePage);
    EXPECT_FALSE(InitWith("65\t66\n", codePage));
    EXPECT_EQ(report.error, InitError::UnsupportedCodePage);
    EXPECT_EQ(report.mappingFile, "");
    EXPECT_EQ(report.Message(), "code page " + std::to_string(codePage) + " is not supported");
  }
}

TEST_F(NativeConverter, UnsafeLanguageCodesAreRefused) {
  // The file the unsafe code would reach exists, so only the check can stop it.
  folder.Write("V6DataToWideChar_x.ASC", "65\t66\n");
  folder.WriteMapping("de", "");
  for (const char16_t* language : {u"..\\..\\V6DataToWideChar_x", u"../../V6DataToWideChar_x", u"C:x", u"de/"}) {
    CVersion6ToWideCharConverter c;
    EXPECT_FALSE(c.Init(folder.Path16().c_str(), language, 850, &report));
    EXPECT_EQ(report.error, InitError::UnsafeLanguageCode);
  }
}

TEST_F(NativeConverter, MissingFileFailsAndNamesThePathTried) {
  CVersion6ToWideCharConverter c;
  EXPECT_FALSE(c.Init(folder.Path16().c_str(), u"fr", 850, &report));
  EXPECT_FALSE(c.IsInitialized());
  EXPECT_EQ(report.error, InitError::FileNotFound);
  EXPECT_EQ(report.mappingFile, Testing::Utf8(folder.Path() / "FONTS" / "V6DataToWideChar_fr.ASC"));
  EXPECT_EQ(report.detail, folder.Path8() + " has no FONTS folder");
  EXPECT_EQ(report.Message(), report.mappingFile + ": mapping file not found: " + report.detail);
}

TEST_F(NativeConverter, NullArgumentsCountAsEmpty) {
  CVersion6ToWideCharConverter c;
  EXPECT_FALSE(c.Init(nullptr, nullptr, 850, &report));
  EXPECT_EQ(report.mappingFile, Testing::Utf8(std::filesystem::path("/FONTS/V6DataToWideChar_.ASC").make_preferred()));
}

// POSIX file kinds and permissions: pipes, /proc, files the owner may not read.
#if !defined(_WIN32)
TEST_F(NativeConverter, PipesAndFoldersAreNotRead) {
  folder.Write("FONTS/keep", "");
  const std::string fifo = (folder.Path() / "FONTS" / "V6DataToWideChar_de.ASC").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  CVersion6ToWideCharConverter c;
  EXPECT_FALSE(c.Init(folder.Path16().c_str(), u"de", 850, &report));  // would block if opened
  EXPECT_EQ(report.error, InitError::NotARegularFile);
}

// A read error is a failure, not a half-applied file: /proc/self/mem is a regular file whose
// first page cannot be read.
TEST_F(NativeConverter, ReadErrorFailsInit) {
  std::filesystem::create_directories(folder.Path() / "FONTS");
  std::filesystem::create_symlink("/proc/self/mem", folder.Path() / "FONTS" / "V6DataToWideChar_de.ASC");
  CVersion6ToWideCharConverter c;
  EXPECT_FALSE(c.Init(folder.Path16().c_str(), u"de", 850, &report));
  EXPECT_FALSE(c.IsInitialized());
  EXPECT_EQ(report.error, InitError::ReadFailed);
  EXPECT_NE(report.Message().find(": read error: "), std::string::npos) << report.Message();
}

// Root reads any file, so as root the Init runs in a child that has become `nobody`.
TEST_F(NativeConverter, UnreadableFileFailsInit) {
  const auto file = folder.WriteMapping("de", "65\t66\n");
  std::filesystem::permissions(file, std::filesystem::perms::none);
  const auto failsToOpen = [&] {
    CVersion6ToWideCharConverter c;
    return !c.Init(folder.Path16().c_str(), u"de", 850, &report) && report.error == InitError::CannotOpen;
  };
  if (geteuid() != 0) {
    EXPECT_TRUE(failsToOpen()) << report.Message();
    return;
  }
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "running as root, and there is no user nobody to run as";
  // Only the file's own permissions may stand in nobody's way.
  const auto reachable = std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                         std::filesystem::perms::group_read | std::filesystem::perms::others_exec |
                         std::filesystem::perms::others_read;
  std::filesystem::permissions(folder.Path(), reachable);
  std::filesystem::permissions(folder.Path() / "FONTS", reachable);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(2);
    _exit(failsToOpen() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 2) << "could not become nobody";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "as nobody, Init of an unreadable mapping file did not fail with CannotOpen";
}
#endif

TEST_F(NativeConverter, ConvertBeforeInitFailsWithAnEmptyResult) {
  CVersion6ToWideCharConverter c;
  std::u16string converted = u"previous";
  EXPECT_FALSE(c.Convert(AllBytes().data(), 256, converted));
  EXPECT_EQ(converted, u"");
}

TEST_F(NativeConverter, AbsentAndEmptySourcesGiveAnEmptyString) {
  ASSERT_TRUE(InitWith("0\t65\n"));
  const std::uint8_t byte = 0;
  for (const std::uint8_t* source : {static_cast<const std::uint8_t*>(nullptr), &byte}) {
    std::u16string converted = u"previous";
    EXPECT_TRUE(converter->Convert(source, 0, converted));
    EXPECT_EQ(converted, u"");
  }
  std::u16string converted = u"previous";
  EXPECT_TRUE(converter->Convert(nullptr, 5, converted)) << "an absent array has no bytes, whatever the length";
  EXPECT_EQ(converted, u"");
}

TEST_F(NativeConverter, HelpersConvertUpToTheFirstNulAndCountTheTerminator) {
  ASSERT_TRUE(InitWith(""));
  std::string oem = "previous content";
  ASSERT_TRUE(converter->WideCharToOem(u"A\u00fc\u20ac", oem));
  EXPECT_EQ(oem, std::string("A\x81?\0", 4));
  std::u16string wide = u"previous content";
  ASSERT_TRUE(converter->OemToWideChar("A\x81", wide));
  EXPECT_EQ(wide, std::u16string(u"A\u00fc\0", 3));
}

}  // namespace
}  // namespace Velmo::Version6
