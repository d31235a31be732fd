// Whole trees, whatever they hold, and what a run says on standard error while and after it
// converts: progress, warnings, the summary line.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CommandRunner.h"
#include "TestSupport.h"

namespace v6conv::Testing {
namespace {

namespace fs = std::filesystem;

const std::string& kText = kSampleText;
const std::string& kTextUtf8 = kSampleTextUtf8;

// A working folder with an installation and a tree: data/a.dat, data/sub/b.dat, data/z.dat.
class Work : public WorkFolder {
 public:
  Work() : WorkFolder({"data/a.dat", "data/sub/b.dat", "data/z.dat"}) {}
};

const std::vector<std::string> kTree = With({"-r", "data", "--out-dir", "out"});

void ExpectConverted(const Work& work, const std::vector<std::string>& outputs) {
  for (const std::string& output : outputs) EXPECT_EQ(ReadWholeFile(work.Path() / output), kTextUtf8) << output;
}

// A folder that cannot be read is reported by its own name; the walk goes on past it.
TEST(Tree, UnreadableFolderIsReportedAndTheRestConverted) {
  // Root reads every folder, so as root the command runs as nobody on a folder of root's alone;
  // otherwise the folder is closed to its own owner.
  std::optional<RunAs> nobody;
  if (geteuid() == 0) {
    std::string whyNot;
    nobody = Nobody(whyNot);
    if (!nobody) GTEST_SKIP() << whyNot;
  }
  const Work work;
  work.Write("data/locked/x.dat", kText);
  ASSERT_EQ(chmod((work.Path() / "data/locked").c_str(), nobody ? 0700 : 0), 0);
  ASSERT_EQ(chmod(work.Path().c_str(), 0777), 0);  // where the command writes "out"

  const CommandResult result = RunV6conv(kTree, work.Path(), Launch{.runAs = nobody});

  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "v6conv: error: data/locked: cannot read the folder: Permission denied\n");
  ExpectConverted(work, {"out/a.dat", "out/sub/b.dat", "out/z.dat"});
  EXPECT_FALSE(fs::exists(work.Path() / "out/locked/x.dat"));
  chmod((work.Path() / "data/locked").c_str(), 0700);  // so that the folder can be removed
}

// Entries that are not regular files are skipped with a warning, whatever their kind; the run
// still succeeds. (A FIFO used to hang the run, a device to fill the disk.)
struct SpecialEntry {
  std::string name;
  std::string path;  // in data/
  std::string warning;
};

void PrintTo(const SpecialEntry& c, std::ostream* out) { *out << c.name; }

// Leaves a socket's file at `path`; false where the path is too long for one.
bool MakeSocket(const fs::path& path) {
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof address.sun_path) return false;
  std::strcpy(address.sun_path, path.c_str());
  const bool made = bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(listener);
  return made;
}

// Makes `path` as the kind the case names; false where the platform cannot.
bool MakeSpecial(const SpecialEntry& c, const fs::path& path) {
  if (c.name == "Fifo") return mkfifo(path.c_str(), 0644) == 0;
  if (c.name == "CharacterDevice") return mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0;  // /dev/zero
  if (c.name == "Socket") return MakeSocket(path);
  if (c.name == "LinkToFolder") return symlink("../elsewhere", path.c_str()) == 0;
  return false;
}

class TreeEntry : public testing::TestWithParam<SpecialEntry> {};

TEST_P(TreeEntry, IsSkippedWithAWarning) {
  const SpecialEntry& c = GetParam();
  const Work work;
  work.Write("elsewhere/e.dat", kText);
  if (!MakeSpecial(c, work.Path() / "data" / c.path)) GTEST_SKIP() << "cannot make " << c.name << " here";

  const CommandResult result = RunV6conv(kTree, work.Path());

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "v6conv: warning: data/" + c.path + ": skipped: " + c.warning + "\n");
  ExpectConverted(work, {"out/a.dat", "out/sub/b.dat", "out/z.dat"});
  EXPECT_FALSE(fs::exists(work.Path() / "out" / c.path));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TreeEntry,
    testing::Values(
        SpecialEntry{"Fifo", "m-fifo", "a FIFO, not a regular file (name it on the command line to convert it)"},
        SpecialEntry{"CharacterDevice", "m-zero",
                     "a character device, not a regular file (name it on the command line to convert it)"},
        SpecialEntry{"Socket", "m-socket", "a socket, not a regular file (name it on the command line to convert it)"},
        SpecialEntry{"LinkToFolder", "m-link",
                     "a symbolic link to a folder (-r does not follow them; give the folder itself to convert it)"}),
    [](const testing::TestParamInfo<SpecialEntry>& info) { return info.param.name; });

// Links to files are converted under -r as before; folders named on the command line are
// walked even through a link.
TEST(Tree, LinksToFilesAndLinkedTopFoldersAreConverted) {
  const Work work;
  ASSERT_EQ(symlink("a.dat", (work.Path() / "data/link.dat").c_str()), 0);
  ASSERT_EQ(symlink("data", (work.Path() / "linked").c_str()), 0);
  const CommandResult result = RunV6conv(With({"-r", "linked", "--out-dir", "out"}), work.Path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  ExpectConverted(work, {"out/a.dat", "out/link.dat", "out/sub/b.dat", "out/z.dat"});
}

// Named on the command line, a FIFO is converted, also with -r.
TEST(Tree, FifoNamedOnTheCommandLineIsConverted) {
  const Work work;
  const fs::path pipe = work.Path() / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  RunningCommand command(With({"-r", "pipe", "data/a.dat", "--out-dir", "out"}), work.Path());
  {
    const int writer = OpenFifoForWriting(pipe);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, kText.data(), kText.size()), static_cast<ssize_t>(kText.size()));
    close(writer);
  }
  const CommandResult result = command.Wait();
  EXPECT_EQ(result.exitCode, 0) << result.err;
  ExpectConverted(work, {"out/pipe", "out/a.dat"});
}

// A missing --out-dir is made with its parents, as `mkdir -p` would.
TEST(Tree, MissingOutputFolderIsMadeWithItsParents) {
  const Work work;
  const CommandResult result = RunV6conv(With({"-r", "data", "--out-dir", "new/deeper"}), work.Path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  ExpectConverted(work, {"new/deeper/a.dat", "new/deeper/sub/b.dat"});
}

// --------------------------------------------------------------------------------------------
// The table of tree cases that the Python package's convert_tree is checked against too
// (tests/tree-cases.tsv, which says what its columns mean).

struct TableEntry {
  std::string path;  // below the working folder
  std::string kind;
  std::string outcome;
};

struct TreeCase {
  std::string name;
  std::string top;
  std::string out;
  std::vector<TableEntry> entries;
};

void PrintTo(const TreeCase& c, std::ostream* out) { *out << c.name; }

std::vector<std::string> TabFields(const std::string& line) {
  std::vector<std::string> fields;
  for (std::size_t start = 0;;) {
    const std::size_t end = line.find('\t', start);
    fields.push_back(line.substr(start, end - start));
    if (end == std::string::npos) return fields;
    start = end + 1;
  }
}

std::vector<TreeCase> ReadTreeCases() {
  std::ifstream table(fs::path(V6CONV_SOURCE_DIR) / "tests" / "tree-cases.tsv");
  std::vector<TreeCase> cases;
  for (std::string line; std::getline(table, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> fields = TabFields(line);
    if (fields.size() == 4 && fields[0] == "case") {
      cases.push_back({fields[1], fields[2], fields[3], {}});
    } else if (fields.size() == 3 && !cases.empty()) {
      cases.back().entries.push_back({fields[0], fields[1], fields[2]});
    } else {
      throw std::runtime_error("tests/tree-cases.tsv: a line that is neither a case nor an entry: " + line);
    }
  }
  return cases;
}

// What a file of the kind holds when made; empty for kinds that are not files.
std::string ContentOf(const std::string& kind) { return kind == "file" ? kText : kind == "old" ? "old" : ""; }

// Makes the entry; false where the platform cannot.
bool MakeEntry(const fs::path& path, const std::string& kind) {
  fs::create_directories(path.parent_path());
  if (kind == "file" || kind == "empty" || kind == "old") {
    std::ofstream(path, std::ios::binary) << ContentOf(kind);
    return fs::is_regular_file(path);
  }
  if (kind == "folder") return fs::create_directories(path) || fs::is_directory(path);
  if (kind.starts_with("link=")) return symlink(kind.c_str() + 5, path.c_str()) == 0;
  if (kind == "fifo") return mkfifo(path.c_str(), 0644) == 0;
  if (kind == "socket") return MakeSocket(path);
  throw std::runtime_error("tests/tree-cases.tsv: unknown kind " + kind);
}

// The lines of `err` that start with `prefix`.
std::vector<std::string> LinesStartingWith(const std::string& err, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream stream(err);
  for (std::string line; std::getline(stream, line);) {
    if (line.starts_with(prefix)) lines.push_back(line);
  }
  return lines;
}

class TreeTable : public testing::TestWithParam<TreeCase> {};

TEST_P(TreeTable, ConvertsAsTheTableSays) {
  const TreeCase& c = GetParam();
  const WorkFolder work({});
  const fs::path out = work.Path() / c.out;
  std::set<fs::path> made;
  for (const TableEntry& entry : c.entries) {
    ASSERT_TRUE(MakeEntry(work.Path() / entry.path, entry.kind)) << entry.path;
    made.insert(work.Path() / entry.path);
  }

  const CommandResult result = RunV6conv(With({"-r", c.top, "--out-dir", c.out}), work.Path());

  const std::vector<std::string> warnings = LinesStartingWith(result.err, "v6conv: warning: ");
  const std::vector<std::string> errors = LinesStartingWith(result.err, "v6conv: error: ");
  const auto named = [](const std::vector<std::string>& lines, const std::string& start, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.starts_with(start) && line.find(text) != std::string::npos;
    });
  };
  std::set<fs::path> outputs;
  std::size_t skipped = 0;
  std::size_t failed = 0;
  for (const TableEntry& entry : c.entries) {
    SCOPED_TRACE(entry.path + " " + entry.kind + " " + entry.outcome);
    const fs::path path = work.Path() / entry.path;
    const fs::path output = out / fs::path(entry.path).lexically_relative(c.top);
    if (entry.outcome == "converted") {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(output)));
      EXPECT_EQ(ReadWholeFile(output), entry.kind == "empty" ? "" : kTextUtf8);
      outputs.insert(output);
    } else if (entry.outcome.starts_with("skipped=")) {
      ++skipped;
      EXPECT_TRUE(named(warnings, "v6conv: warning: " + entry.path + ": skipped: ", entry.outcome.substr(8)))
          << result.err;
    } else if (entry.outcome == "failed") {
      ++failed;
      const std::string outputName = (fs::path(c.out) / output.lexically_relative(out)).generic_string();
      EXPECT_TRUE(named(errors, "v6conv: error: " + entry.path + ": ", "") ||
                  named(errors, "v6conv: error: " + outputName + ": ", ""))
          << result.err;
    } else if (entry.outcome == "none") {
      EXPECT_FALSE(fs::exists(fs::symlink_status(output)));
    } else if (entry.outcome != "unchanged" && entry.outcome != "-") {
      FAIL() << "unknown outcome";
    }
    const bool converted = entry.outcome == "converted" && !entry.kind.starts_with("link=");
    if (converted || entry.outcome == "failed" || entry.outcome == "unchanged") {
      if (entry.kind == "folder") {
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(path)));
      } else if (entry.kind.starts_with("link=")) {
        EXPECT_EQ(fs::read_symlink(path), entry.kind.substr(5));
      } else {
        EXPECT_EQ(ReadWholeFile(path), ContentOf(entry.kind));
      }
    }
  }
  EXPECT_EQ(result.exitCode, failed == 0 ? 0 : 1) << result.err;
  EXPECT_EQ(warnings.size(), skipped) << result.err;
  EXPECT_EQ(errors.size(), failed) << result.err;
  // Nothing else in the output folder, where the outputs' temporary files are made too.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(out)) {
    if (entry.is_directory() || made.contains(entry.path())) continue;
    EXPECT_TRUE(outputs.contains(entry.path())) << "unexpected " << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TreeTable, testing::ValuesIn(ReadTreeCases()),
                         [](const testing::TestParamInfo<TreeCase>& info) {
                           std::string name;
                           bool upper = true;
                           for (const char c : info.param.name) {
                             if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
                               upper = true;
                             } else {
                               name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
                               upper = false;
                             }
                           }
                           return name;
                         });

// --------------------------------------------------------------------------------------------
// What a run says on standard error.

// The summary line: files converted, failed, skipped, bytes, time (and rate).
const std::regex kSummary(
    R"(v6conv: files: (\d+) converted, (\d+) failed, (\d+) skipped; )"
    R"((\d+ bytes?|[0-9.]+ [KMGTPE]iB) in [0-9]+\.[0-9]{2} s( \([0-9.]+ [A-Za-z]+/s\))?\n)");

std::string SummaryOf(const std::string& err) {
  const std::size_t start = err.rfind("v6conv: files: ");
  return start == std::string::npos ? std::string() : err.substr(start);
}

// Whether progress was drawn: the run-wide line names the file and, once known, the count.
bool ShowsProgress(const std::string& err) { return err.find("\r\033[Kfile ") != std::string::npos; }

// True when the line at `position` starts a line of its own: after a newline, or after the
// sequence that clears a progress line.
bool StartsALine(const std::string& err, std::size_t position) {
  return position == 0 || err[position - 1] == '\n' || (position >= 4 && err.substr(position - 4, 4) == "\r\033[K");
}

TEST(Summary, CountsConvertedFailedAndSkippedWithVerbose) {
  const Work work;
  ASSERT_EQ(mkfifo((work.Path() / "data/m-fifo").c_str(), 0644), 0);
  const CommandResult result =
      RunV6conv(With({"-r", "data", "missing.dat", "--out-dir", "out", "--verbose"}), work.Path());
  EXPECT_EQ(result.exitCode, 1);
  const std::string summary = SummaryOf(result.err);
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(summary, parts, kSummary)) << result.err;
  EXPECT_EQ(parts[1], "3");
  EXPECT_EQ(parts[2], "1");
  EXPECT_EQ(parts[3], "1");
  EXPECT_EQ(parts[4], std::to_string(3 * kText.size()) + " bytes");
}

TEST(Summary, NotShownWithoutATerminalOrVerbose) {
  const Work work;
  const CommandResult result = RunV6conv(kTree, work.Path());
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
}

// On a terminal: progress for any input size, the summary after several files, and what the
// options turn off. Warnings stay unless -q.
struct TerminalCase {
  std::string name;
  std::vector<std::string> options;
  bool progress;
  bool summary;
  bool warning;
};

void PrintTo(const TerminalCase& c, std::ostream* out) { *out << c.name; }

class OnATerminal : public testing::TestWithParam<TerminalCase> {};

TEST_P(OnATerminal, ShowsWhatTheOptionsAskFor) {
  const TerminalCase& c = GetParam();
  const Work work;
  ASSERT_EQ(symlink("sub", (work.Path() / "data/m-link").c_str()), 0);  // gives a warning
  std::vector<std::string> arguments = kTree;
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  arguments.insert(arguments.end(), {"-j", "1"});  // one file at a time, so that the first is drawn

  const CommandResult result = RunV6conv(arguments, work.Path(), Launch{.errorOnTerminal = true});

  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ShowsProgress(result.err), c.progress) << result.err;
  if (c.progress) {
    // The tree's files are converted as the walk finds them: the first before their count is known.
    EXPECT_NE(result.err.find("\r\033[Kfile 1 (0%), 0 bytes: data/a.dat"), std::string::npos) << result.err;
  }
  EXPECT_EQ(std::regex_match(SummaryOf(result.err), kSummary), c.summary) << result.err;
  EXPECT_EQ(result.err.find("v6conv: warning: data/m-link: skipped") != std::string::npos, c.warning) << result.err;
  ExpectConverted(work, {"out/a.dat", "out/sub/b.dat", "out/z.dat"});
}

INSTANTIATE_TEST_SUITE_P(Options, OnATerminal,
                         testing::Values(TerminalCase{"ByDefault", {}, true, true, true},
                                         TerminalCase{"NoProgress", {"--no-progress"}, false, true, true},
                                         TerminalCase{"Quiet", {"-q"}, false, false, false},
                                         TerminalCase{"QuietWithProgressAndVerbose",
                                                      {"--quiet", "--progress", "--verbose"}, true, true, false}),
                         [](const testing::TestParamInfo<TerminalCase>& info) { return info.param.name; });

// A warning or the summary never starts in the middle of a progress line.
TEST(Progress, LeavesTheLineToWarningsAndTheSummary) {
  const Work work;
  work.Write("han.txt", "\xE4\xB8\xAD\n");  // a character that code page 850 lacks
  work.Write("b.txt", "ok\n");
  const CommandResult result = RunV6conv(With({"--reverse", "han.txt", "b.txt", "--out-dir", "out"}), work.Path(),
                                         Launch{.errorOnTerminal = true});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  ASSERT_TRUE(ShowsProgress(result.err)) << result.err;
  const std::size_t warning = result.err.find("v6conv: warning: han.txt");
  ASSERT_NE(warning, std::string::npos) << result.err;
  EXPECT_TRUE(StartsALine(result.err, warning)) << result.err;
  const std::size_t summary = result.err.find("v6conv: files: ");
  ASSERT_NE(summary, std::string::npos) << result.err;
  EXPECT_TRUE(StartsALine(result.err, summary)) << result.err;
  EXPECT_EQ(ReadWholeFile(work.Path() / "out/b.txt"), "ok\n");
}

// --progress draws progress also where standard error is not a terminal; -q keeps warnings out.
TEST(Progress, ForcedWithoutATerminal) {
  const Work work;
  const CommandResult shown = RunV6conv(With({"data/a.dat", "--progress"}), work.Path());
  EXPECT_EQ(shown.out, kTextUtf8);
  EXPECT_TRUE(ShowsProgress(shown.err)) << shown.err;

  // A file that cannot be opened still counts: the next one is the second.
  const CommandResult afterFailure = RunV6conv(With({"missing.dat", "data/a.dat", "--progress"}), work.Path());
  EXPECT_EQ(afterFailure.exitCode, 1);
  EXPECT_NE(afterFailure.err.find("file 2 of 2 (0%), 0 bytes: data/a.dat"), std::string::npos) << afterFailure.err;

  work.Write("han.txt", "\xE4\xB8\xAD\n");
  const CommandResult quiet = RunV6conv(With({"--reverse", "han.txt", "-q"}), work.Path());
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.err, "");
}

}  // namespace
}  // namespace v6conv::Testing
