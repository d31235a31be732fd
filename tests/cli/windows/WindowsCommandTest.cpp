// The built v6conv.exe run end to end under Windows (wine in CI): what the command promises on
// every platform, with Windows' own names, paths, attributes and sharing.
#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "windows/WindowsCommandRunner.h"

namespace v6conv::Testing {
namespace {

namespace fs = std::filesystem;
using Velmo::Version6::Testing::Utf8;
using Velmo::Version6::Testing::Utf8Path;

// The extended-length form of an absolute path, for the test's own file operations on paths
// beyond 260 characters.
fs::path Extended(const fs::path& absolute) { return fs::path(L"\\\\?\\" + absolute.native()); }

DWORD AttributesOf(const fs::path& path) { return GetFileAttributesW(Extended(path).c_str()); }

// Removes a tree whose paths may be longer than std::filesystem reaches on Windows.
void RemoveTree(const fs::path& absolute) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((Extended(absolute) / L"*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring_view name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveTree(absolute / found.cFileName);
      } else {
        DeleteFileW(Extended(absolute / found.cFileName).c_str());
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(Extended(absolute).c_str());
}

TEST(WindowsCommandLine, QuotesAsCommandLineToArgvWSplits) {
  const std::vector<std::wstring> arguments = {L"v6conv.exe", L"plain", L"with space", L"",  L"quote\"inside",
                                               L"trailing\\", L"C:\\a b\\", L"back\\\\\"slash", L"tab\there"};
  int count = 0;
  wchar_t** split = CommandLineToArgvW(CommandLine(arguments).c_str(), &count);
  ASSERT_NE(split, nullptr);
  ASSERT_EQ(count, static_cast<int>(arguments.size()));
  for (int i = 0; i < count; ++i) EXPECT_EQ(split[i], arguments[static_cast<std::size_t>(i)]) << i;
  LocalFree(split);
}

struct ExitCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  std::string errorHolds;  // a piece of standard error; empty: nothing on standard error
};

class ExitStatus : public testing::TestWithParam<ExitCase> {};

TEST_P(ExitStatus, AsDocumented) {
  const WorkFolder work;
  const CommandResult result = RunV6conv(GetParam().arguments, work.Path());
  EXPECT_EQ(result.exitCode, GetParam().status);
  if (GetParam().errorHolds.empty()) {
    EXPECT_EQ(result.err, "");
  } else {
    EXPECT_NE(result.err.find(GetParam().errorHolds), std::string::npos) << result.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ExitStatus,
    testing::Values(ExitCase{"Converted", With({"data/a.dat", "-o", "a.txt"}), 0, ""},
                    ExitCase{"UnknownOption", With({"--no-such-option"}), 2, "Run 'v6conv --help'"},
                    // Options begin with '-' as on POSIX: "/l" is no -l, nor a path from the root an
                    // unknown option.
                    ExitCase{"SlashIsNoOption", With({"/l"}), 1, "v6conv: error: /l: "},
                    ExitCase{"PathFromTheRootIsAFile", With({"/no/such/x.dat"}), 1, "v6conv: error: /no/such/x.dat: "},
                    ExitCase{"MissingInput", With({"data/none.dat"}), 1, "v6conv: error: data/none.dat: "},
                    ExitCase{"MissingMappingFileIsNamed", With({"data/a.dat"}, "xx"), 1, "V6DataToWideChar_xx.ASC"},
                    ExitCase{"FolderWithoutRecursive", With({"data"}), 1, "data: is a folder"},
                    ExitCase{"OutputIsAFolder", With({"data/a.dat", "-o", "data"}), 1, "data: is a folder"}),
    [](const testing::TestParamInfo<ExitCase>& info) { return info.param.name; });

// Standard input and output carry bytes unchanged: no CR LF for LF, and a Ctrl-Z byte does not
// end the input.
TEST(WindowsCommand, StandardStreamsCarryBytesUnchanged) {
  const WorkFolder work;
  CommandResult result = RunV6conv(With({"data/a.dat"}), work.Path());
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, kSampleTextUtf8);
  result = RunV6conv(With({}), work.Path(), "x\r\ny\x1Az\n\x81");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "x\r\ny\x1Az\n\xC3\xBC");
  result = RunV6conv(With({"--reverse", "-", "-o", "back.dat"}), work.Path(), "x\ny\x1A\xC3\xBC");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(ReadWholeFile(work.Path() / "back.dat"), "x\ny\x1A\x81");
}

// -o replaces a file as a whole: new content, the old file's attributes (ReplaceFileW), no
// temporary file left.
TEST(WindowsCommand, OutputReplacesFileAndKeepsItsAttributes) {
  const WorkFolder work;
  const fs::path out = work.Write("out.txt", "an older and longer content that must be gone entirely\n");
  ASSERT_TRUE(SetFileAttributesW(out.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  const CommandResult result = RunV6conv(With({"data/a.dat", "-o", "out.txt"}), work.Path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadWholeFile(out), kSampleTextUtf8);
  EXPECT_NE(AttributesOf(out) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(TemporaryFiles(work.Path()), std::vector<std::string>{});
}

// Destinations that must not be written: each refused with a message, exit status 1, the file
// as it was and no temporary file left.
struct RefusedCase {
  const char* name;
  const char* output;
  std::string errorHolds;
};

class RefusedOutput : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedOutput, LeavesTheFileAlone) {
  const WorkFolder work;
  const fs::path input = work.Path() / "data" / "a.dat";
  const fs::path readOnly = work.Write("read-only.txt", "kept\n");
  ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(CreateHardLinkW((work.Path() / "link.dat").c_str(), input.c_str(), nullptr));
  const CommandResult result = RunV6conv(With({"data/a.dat", "-o", GetParam().output}), work.Path());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find(GetParam().errorHolds), std::string::npos) << result.err;
  EXPECT_EQ(ReadWholeFile(input), kSampleText);
  EXPECT_EQ(ReadWholeFile(readOnly), "kept\n");
  EXPECT_EQ(TemporaryFiles(work.Path()), std::vector<std::string>{});
  SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, RefusedOutput,
    testing::Values(RefusedCase{"ReadOnly", "read-only.txt", "read-only.txt: not replaced: the file is read-only"},
                    RefusedCase{"TheInput", "data/a.dat", "the output would overwrite the input"},
                    RefusedCase{"TheInputInOtherCaseAndSeparators", "DATA\\A.DAT",
                                "the output would overwrite the input"},
                    RefusedCase{"AHardLinkToTheInput", "link.dat", "the output would overwrite the input"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// Standard output appended to one of the inputs (v6conv a.dat >> a.dat) would grow it without
// end: refused before anything is written.
TEST(WindowsCommand, StandardOutputThatIsAnInputIsRefused) {
  const WorkFolder work;
  const fs::path input = work.Path() / "data" / "a.dat";
  const CommandResult result = RunV6convAppendingTo(input, With({"DATA\\A.DAT"}), work.Path());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("standard output is the input"), std::string::npos) << result.err;
  EXPECT_EQ(ReadWholeFile(input), kSampleText);
}

// A file that another process holds open without sharing it is not written at all.
TEST(WindowsCommand, SharingViolationIsAnErrorAndNothingIsWritten) {
  const WorkFolder work;
  const fs::path out = work.Write("locked.txt", "kept\n");
  const HANDLE held = CreateFileW(out.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const CommandResult result = RunV6conv(With({"data/a.dat", "-o", "locked.txt"}), work.Path());
  CloseHandle(held);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("locked.txt: not replaced: another process is using the file"), std::string::npos)
      << result.err;
  EXPECT_EQ(ReadWholeFile(out), "kept\n");
  EXPECT_EQ(TemporaryFiles(work.Path()), std::vector<std::string>{});
}

// Names in any script, on the command line and in a tree; hidden and system files converted too.
TEST(WindowsCommand, NonAsciiTreeWithHiddenAndSystemFiles) {
  const WorkFolder work({});
  const std::vector<std::string> names = {"M\xC3\xBCller/\xC3\x9C" "bersicht.dat",
                                          "\xC3\x84rger/\xE6\x97\xA5\xE6\x9C\xAC/\xC3\x9F.dat",
                                          "versteckt.dat", "system.dat"};
  for (const std::string& name : names) work.Write(Utf8Path("Bestand/" + name), kSampleText);
  SetFileAttributesW((work.Path() / "Bestand" / "versteckt.dat").c_str(), FILE_ATTRIBUTE_HIDDEN);
  SetFileAttributesW((work.Path() / "Bestand" / "system.dat").c_str(), FILE_ATTRIBUTE_SYSTEM);
  const std::string outputFolder = "Ausgabe \xC3\x96";
  const CommandResult result = RunV6conv(With({"-r", "--out-dir", outputFolder, "Bestand"}), work.Path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  for (const std::string& name : names) {
    EXPECT_EQ(ReadWholeFile(work.Path() / Utf8Path(outputFolder + "/" + name)), kSampleTextUtf8) << name;
  }
}

TEST(WindowsCommand, NonAsciiArgumentsAndInstallationFolder) {
  const WorkFolder work({"M\xC3\xBCller.dat"});
  fs::rename(work.Path() / "V6", work.Path() / Utf8Path("Version 6 \xE2\x80\x93 \xC3\x9C"));
  const CommandResult result = RunV6conv(
      With({"M\xC3\xBCller.dat", "-o", "\xC3\x9C" "bersicht.txt"}, "de", "850", "Version 6 \xE2\x80\x93 \xC3\x9C"),
      work.Path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadWholeFile(work.Path() / Utf8Path("\xC3\x9C" "bersicht.txt")), kSampleTextUtf8);
}

// --check recognises a mapping file saved as UTF-16 in a folder whose name the ANSI code page
// cannot hold: the file is read by its UTF-16 name.
TEST(WindowsCommand, CheckFindsAUtf16MappingFileInANonAsciiFolder) {
  const WorkFolder work({});
  const std::string folder = "Version 6 \xE2\x80\x93 \xE6\x97\xA5";
  const std::string utf16("\xFF\xFE" "2\0" "1\0\t\0" "1\0" "6\0" "7\0", 14);  // "21\t167", little-endian
  work.Write(Utf8Path(folder + "/FONTS/V6DataToWideChar_le.ASC"), utf16);
  const CommandResult result = RunV6conv(With({"--check"}, "le", "850", folder), work.Path());
  EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
  EXPECT_NE(result.out.find(":1: error: the file is UTF-16 (little-endian, with a byte-order mark)"), std::string::npos)
      << result.out;
}

// Paths far beyond 260 characters, given without the \\?\ prefix: read, walked, written.
TEST(WindowsCommand, LongPaths) {
  const WorkFolder work;
  fs::path deep = "tief";
  for (int level = 0; level < 12; ++level) deep /= "ein-recht-langer-ordnername-" + std::to_string(level);
  fs::create_directories(Extended(work.Path() / deep));
  const fs::path input = work.Path() / deep / "a.dat";
  ASSERT_TRUE(fs::copy_file(Extended(work.Path() / "data" / "a.dat"), Extended(input)));
  ASSERT_GT(input.native().size(), 300u);

  CommandResult result = RunV6conv(With({"-r", "--out-dir", "aus", "tief"}), work.Path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadWholeFile(Extended(work.Path() / "aus" / deep.lexically_relative("tief") / "a.dat")),
            kSampleTextUtf8);

  const fs::path output = work.Path() / deep / "a.txt";
  result = RunV6conv(With({Utf8(input), "-o", Utf8(output)}), work.Path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadWholeFile(Extended(output)), kSampleTextUtf8);
  RemoveTree(work.Path() / "tief");
  RemoveTree(work.Path() / "aus");
}

// -r does not follow links to folders (junctions, symbolic links): each is skipped with a
// warning, so that nothing is left out silently.
// Under wine, whose CreateSymbolicLinkW reports success but makes no link that Windows' functions
// see, the tree is one that the test's fixture made on the host (V6CONV_HOST_LINK_TREE: "sub" and
// "link", a host symbolic link to it), which wine shows as a reparse point with the folder
// attribute.
TEST(WindowsCommand, LinksToFoldersAreSkippedWithAWarning) {
  const WorkFolder work({"tree/sub/a.dat"});
  fs::path tree = work.Path() / "tree";
  const bool linked = CreateSymbolicLinkW((tree / "link").c_str(), L"sub",
                                          SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
                      AttributesOf(tree / "link") != INVALID_FILE_ATTRIBUTES;
  if (!linked) {
    const char* hostTree = std::getenv("V6CONV_HOST_LINK_TREE");
    if (hostTree == nullptr) GTEST_SKIP() << "this system cannot make a symbolic link to a folder";
    tree = Utf8Path(hostTree);
    ASSERT_NE(AttributesOf(tree / "link") & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    fs::copy_file(work.Path() / "tree" / "sub" / "a.dat", tree / "sub" / "a.dat", fs::copy_options::overwrite_existing);
  }
  const CommandResult result = RunV6conv(With({"-r", "--out-dir", "out", Utf8(tree)}), work.Path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.err.find("link: skipped: a "), std::string::npos) << result.err;
  EXPECT_EQ(ReadWholeFile(work.Path() / "out" / "sub" / "a.dat"), kSampleTextUtf8);
  EXPECT_FALSE(fs::exists(work.Path() / "out" / "link"));
}

// Trees that Windows programs under wine cannot make, made on the host by the tests' fixture
// (V6CONV_HOST_TREES): "linked" (a tree t and an output folder out, whose "sub" is a host
// symbolic link to t/sub), "cases" (A.dat and a.dat) and "drive" (a file named "c:o.dat").
std::optional<fs::path> HostTrees() {
  const char* trees = std::getenv("V6CONV_HOST_TREES");
  if (trees == nullptr) return std::nullopt;
  return Utf8Path(trees);
}

// A link in the output folder that leads into the tree being converted: the tree's file is never
// its own output.
TEST(WindowsCommand, LinkInTheOutputFolderIntoTheTreeIsRefused) {
  const std::optional<fs::path> trees = HostTrees();
  if (!trees) GTEST_SKIP() << "no host trees (V6CONV_HOST_TREES)";
  const WorkFolder work;
  const fs::path tree = *trees / "linked" / "t";
  fs::copy_file(work.Path() / "data" / "a.dat", tree / "sub" / "x.dat", fs::copy_options::overwrite_existing);
  const CommandResult result =
      RunV6conv(With({"-r", "-j", "1", "--out-dir", Utf8(*trees / "linked" / "out"), Utf8(tree)}), work.Path());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("x.dat: "), std::string::npos) << result.err;
  EXPECT_EQ(ReadWholeFile(tree / "sub" / "x.dat"), kSampleText);
}

// Two files of one tree whose names differ only in case give one output on Windows: the first
// writes it, the second is refused.
TEST(WindowsCommand, NamesThatDifferInCaseOnlyShareNoOutput) {
  const std::optional<fs::path> trees = HostTrees();
  if (!trees) GTEST_SKIP() << "no host trees (V6CONV_HOST_TREES)";
  const WorkFolder work;
  const CommandResult result =
      RunV6conv(With({"-r", "-j", "1", "--out-dir", "out", Utf8(*trees / "cases")}), work.Path());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("a.dat: the output would overwrite the result of "), std::string::npos) << result.err;
  EXPECT_EQ(ReadWholeFile(work.Path() / "out" / "A.dat"), "one\n");
}

// A tree file named like a drive-relative path ("c:o.dat") is refused by name: its output would
// land outside the output folder, at C:\o.dat.
TEST(WindowsCommand, NameThatNamesADriveIsRefused) {
  const std::optional<fs::path> trees = HostTrees();
  if (!trees) GTEST_SKIP() << "no host trees (V6CONV_HOST_TREES)";
  const WorkFolder work;
  const fs::path escaped = L"C:\\o.dat";
  fs::remove(escaped);
  const CommandResult result =
      RunV6conv(With({"-r", "--out-dir", "out", Utf8(*trees / "drive")}), work.Path());
  const bool escapedExists = fs::exists(escaped);
  fs::remove(escaped);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("c:o.dat: not converted: its name holds ':'"), std::string::npos) << result.err;
  EXPECT_FALSE(escapedExists);
}

// -j converts a tree's files at once, each as the serial run would; two trees that give the
// same output name are caught, whichever job comes first.
TEST(WindowsCommand, ParallelJobsOverATree) {
  const WorkFolder work({});
  std::vector<std::string> names;
  for (int i = 0; i < 24; ++i) {
    names.push_back("Ordner " + std::to_string(i % 4) + "/\xC3\x9C" "bersicht " + std::to_string(i) + ".dat");
    work.Write(Utf8Path("Bestand/" + names.back()), kSampleText + std::to_string(i));
  }
  CommandResult result = RunV6conv(With({"-j", "4", "-r", "--out-dir", "aus", "Bestand"}), work.Path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(ReadWholeFile(work.Path() / "aus" / Utf8Path(names[i])), kSampleTextUtf8 + std::to_string(i));
  }
  EXPECT_EQ(TemporaryFiles(work.Path()), std::vector<std::string>{});

  work.Write("eins/a.dat", kSampleText);
  work.Write("zwei/a.dat", "other\n");
  result = RunV6conv(With({"-j", "2", "-r", "--out-dir", "beide", "eins", "zwei"}), work.Path());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("would overwrite"), std::string::npos) << result.err;
  EXPECT_EQ(ReadWholeFile(work.Path() / "beide" / "a.dat"), kSampleTextUtf8);
}

// Ctrl-C pressed while the command writes its output removes the temporary file, leaves the
// destination as it was and ends the command as Ctrl-C ends programs. Needs a console (under
// wine: a terminal, which CTest's v6conv_windows_console_tests gives it).
TEST(WindowsConsole, CtrlCRemovesTheTemporaryFile) {
  const WorkFolder work;
  const fs::path out = work.Write("out.txt", "kept\n");
  if (GetConsoleWindow() == nullptr && !AllocConsole()) GTEST_SKIP() << "no console to press Ctrl-C in";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  ASSERT_TRUE(CreatePipe(&reader, &writer, &inherit, 0));
  SetHandleInformation(writer, HANDLE_FLAG_INHERIT, 0);
  std::vector<std::wstring> arguments = {L"v6conv.exe"};
  for (const std::string& argument : With({"-", "-o", "out.txt"})) arguments.push_back(Utf8Path(argument).native());
  std::wstring line = CommandLine(arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = reader;
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(CommandPath().c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             work.Path().c_str(), &startup, &process));
  CloseHandle(reader);
  DWORD written = 0;
  WriteFile(writer, kSampleText.data(), static_cast<DWORD>(kSampleText.size()), &written, nullptr);
  for (int attempt = 0; attempt < 500 && TemporaryFiles(work.Path()).empty(); ++attempt) Sleep(10);
  EXPECT_EQ(TemporaryFiles(work.Path()).size(), 1u);
  SetConsoleCtrlHandler(nullptr, TRUE);  // the event goes to every process of the console, this one too
  EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
  CloseHandle(writer);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  EXPECT_EQ(exitCode, static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
  EXPECT_EQ(TemporaryFiles(work.Path()), std::vector<std::string>{});
  EXPECT_EQ(ReadWholeFile(out), "kept\n");
}

TEST(WindowsCommand, ReverseRoundTrip) {
  const WorkFolder work;
  CommandResult result = RunV6conv(With({"data/a.dat", "-t", "utf-16", "-o", "a.txt"}), work.Path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadWholeFile(work.Path() / "a.txt").substr(0, 4), std::string("\xFF\xFEM\0", 4));
  result = RunV6conv(With({"--reverse", "a.txt", "-o", "back.dat"}), work.Path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadWholeFile(work.Path() / "back.dat"), kSampleText);
}

// A device is written to directly: there is no file to replace.
TEST(WindowsCommand, OutputToTheNulDevice) {
  const WorkFolder work;
  const CommandResult result = RunV6conv(With({"data/a.dat", "-o", "NUL"}), work.Path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(TemporaryFiles(work.Path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace v6conv::Testing
