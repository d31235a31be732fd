// Runs over many files: standard output that is one of the inputs, an output folder inside the
// tree, trees converted as they are walked, and -j converting files at once with every guarantee
// of one at a time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CommandRunner.h"
#include "TestSupport.h"

namespace v6conv::Testing {
namespace {

namespace fs = std::filesystem;

const std::string& kText = kSampleText;
const std::string& kTextUtf8 = kSampleTextUtf8;

// --------------------------------------------------------------------------------------------
// Standard output that is one of the inputs: `v6conv f >> f` used to grow f without end.

struct StandardOutputCase {
  std::string name;
  std::vector<std::string> arguments;
  bool inputOnStandardInput;  // `< f >> f`
  std::string named;          // how the message names the input
};

void PrintTo(const StandardOutputCase& c, std::ostream* out) { *out << c.name; }

class StandardOutputThatIsAnInput : public testing::TestWithParam<StandardOutputCase> {};

TEST_P(StandardOutputThatIsAnInput, IsRefusedAndNothingWritten) {
  const StandardOutputCase& c = GetParam();
  const WorkFolder work({"data/a.dat", "data/b.dat"});
  const fs::path target = work.Write("data/a.txt", "ok\n");  // the input of --reverse
  const bool reverse = std::find(c.arguments.begin(), c.arguments.end(), "--reverse") != c.arguments.end();
  const fs::path appended = reverse ? target : work.Path() / "data/a.dat";
  const std::string before = ReadWholeFile(appended);

  // The cap ends a run that appends to its own input, which would otherwise never end.
  const CommandResult result =
      RunV6conv(With(c.arguments), work.Path(),
                Launch{.inputFile = c.inputOnStandardInput ? appended : fs::path(), .outputFile = appended,
                       .outputAppended = true, .fileSizeBytes = 1 << 20});

  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "v6conv: error: standard output is the input " + c.named +
                            ", which would grow without end; nothing is converted\n");
  EXPECT_EQ(ReadWholeFile(appended), before);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, StandardOutputThatIsAnInput,
    testing::Values(StandardOutputCase{"Named", {"data/a.dat"}, false, "data/a.dat"},
                    StandardOutputCase{"AfterAnother", {"data/b.dat", "data/a.dat"}, false, "data/a.dat"},
                    StandardOutputCase{"OnStandardInput", {}, true, "on standard input"},
                    StandardOutputCase{"ReverseNamed", {"--reverse", "data/a.txt"}, false, "data/a.txt"},
                    StandardOutputCase{"ReverseOnStandardInput", {"--reverse", "-"}, true, "on standard input"}),
    [](const testing::TestParamInfo<StandardOutputCase>& info) { return info.param.name; });

// --------------------------------------------------------------------------------------------
// Outputs that would land on inputs or on each other, found without a list of every file.

// The summary line's counts: converted, failed, skipped.
std::string Counts(const std::string& err) {
  static const std::regex kCounts(R"(v6conv: files: (\d+ converted, \d+ failed, \d+ skipped);)");
  std::smatch match;
  return std::regex_search(err, match, kCounts) ? match[1].str() : "no summary in: " + err;
}

// The output folder inside the tree: what it held before the run is named and counted as
// skipped (it used to be left out in silence); a new one is simply not walked.
TEST(OutputFolderInTheTree, HeldFilesAreSkippedWithAWarningAndCounted) {
  const WorkFolder work({"t/f1", "t/a/f2", "t/a/b/f3"});
  const CommandResult result = RunV6conv(With({"-r", "t", "--out-dir", "t/a", "--verbose", "-j", "1"}), work.Path());
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.err.find("v6conv: warning: t/a: skipped: the output folder (--out-dir) lies in the tree being "
                            "converted; the 2 file(s) it held before this run are not converted\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(Counts(result.err), "1 converted, 0 failed, 2 skipped");
  EXPECT_EQ(ReadWholeFile(work.Path() / "t/a/f1"), kTextUtf8);
  EXPECT_EQ(ReadWholeFile(work.Path() / "t/a/f2"), kText);
  EXPECT_FALSE(fs::exists(work.Path() / "t/a/a"));
}

TEST(OutputFolderInTheTree, NewOneIsLeftOutWithoutAWord) {
  const WorkFolder work({"t/f1", "t/a/f2"});
  const CommandResult result = RunV6conv(With({"-r", "t", "--out-dir", "t/new", "--verbose"}), work.Path());
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(Counts(result.err), "2 converted, 0 failed, 0 skipped");
  EXPECT_EQ(ReadWholeFile(work.Path() / "t/new/a/f2"), kTextUtf8);
  EXPECT_FALSE(fs::exists(work.Path() / "t/new/new"));
}

// An output that is a file of a tree being converted is refused, however the path leads there.
struct TreeOutputCase {
  std::string name;
  std::vector<std::string> arguments;
  std::vector<std::string> inputs;
  std::string link;  // "name=target": a symbolic link made before the run
  std::string err;
  std::string untouched;  // an input that keeps its text
  std::string converted;  // an output written
};

void PrintTo(const TreeOutputCase& c, std::ostream* out) { *out << c.name; }

class OutputOntoATree : public testing::TestWithParam<TreeOutputCase> {};

TEST_P(OutputOntoATree, IsRefused) {
  const TreeOutputCase& c = GetParam();
  const WorkFolder work;
  for (const std::string& input : c.inputs) work.Write(input, kText);
  if (!c.link.empty()) {
    const std::size_t equals = c.link.find('=');
    fs::create_directories((work.Path() / c.link.substr(0, equals)).parent_path());
    ASSERT_EQ(symlink(c.link.substr(equals + 1).c_str(), (work.Path() / c.link.substr(0, equals)).c_str()), 0);
  }
  const CommandResult result = RunV6conv(With(c.arguments), work.Path());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(ReadWholeFile(work.Path() / c.untouched), kText);
  EXPECT_EQ(ReadWholeFile(work.Path() / c.converted), kTextUtf8);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, OutputOntoATree,
    testing::Values(
        TreeOutputCase{"TreeInsideTheOutputFolder", {"-r", "o/sub", "--out-dir", "o", "-j", "1"},
                       {"o/sub/x.dat", "o/sub/sub/x.dat"}, "",
                       "v6conv: error: o/sub/x.dat: the output would overwrite a file of a folder being converted\n",
                       "o/sub/x.dat", "o/x.dat"},
        TreeOutputCase{"ThroughALinkInTheOutputFolder", {"-r", "t", "--out-dir", "o", "-j", "1"},
                       {"t/x.dat", "t/link/x.dat", "t/y.dat"}, "o/link=../t",
                       "v6conv: error: o/link/x.dat: the output would overwrite a file of a folder being converted\n",
                       "t/x.dat", "o/y.dat"}),
    [](const testing::TestParamInfo<TreeOutputCase>& info) { return info.param.name; });

// Two trees that give one output: the first writes it, the second is refused, at any -j. A file
// that an earlier run wrote is replaced as before, however soon the next run follows.
TEST(OutputOfTwoTrees, FirstWritesItAndTheSecondIsRefused) {
  const WorkFolder work({"t1/f.dat"});
  work.Write("t2/f.dat", "other\n");
  for (const char* jobs : {"1", "4"}) {
    fs::remove_all(work.Path() / "o");
    const CommandResult result = RunV6conv(With({"-r", "t1", "t2", "--out-dir", "o", "-j", jobs}), work.Path());
    EXPECT_EQ(result.exitCode, 1) << jobs;
    EXPECT_EQ(result.err.rfind("v6conv: error: o/f.dat: the output would overwrite ", 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(ReadWholeFile(work.Path() / "o/f.dat"), kTextUtf8) << jobs;
  }
  const CommandResult again = RunV6conv(With({"-r", "t2", "--out-dir", "o"}), work.Path());
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(ReadWholeFile(work.Path() / "o/f.dat"), "other\n");
}

// The guard against two trees with one output needs nothing of the output folder: not a file of
// its own there (the folder may be another user's), nor the file system's clock (here no file's
// times can be set, so that no probe file can read that clock).
struct SharedOutputCase {
  std::string name;
  bool asNobody;            // the output folder root's, the folder of the outputs nobody's
  std::string syscallFault;  // made to fail by strace, for every file
  std::string folder;       // of the file in each tree, and in the output folder
};

void PrintTo(const SharedOutputCase& c, std::ostream* out) { *out << c.name; }

class OutputOfTwoTreesIn : public testing::TestWithParam<SharedOutputCase> {};

TEST_P(OutputOfTwoTreesIn, FolderThatHoldsNothingOfTheRunIsGuardedToo) {
  const SharedOutputCase& c = GetParam();
  const WorkFolder work({});
  Launch launch;
  if (c.asNobody) {
    std::string whyNot;
    launch.runAs = Nobody(whyNot);
    if (!launch.runAs) GTEST_SKIP() << whyNot;
  }
  if (!c.syscallFault.empty()) {
    const fs::path strace = "/usr/bin/strace";
    if (!fs::exists(strace)) GTEST_SKIP() << "strace is not installed";
    launch.wrapper = {strace.string(), "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + c.syscallFault,
                      "-e", "inject=" + c.syscallFault + ":error=EIO", "-E", "ASAN_OPTIONS=detect_leaks=0"};
    if (RunV6conv({"--version"}, work.Path(), launch).exitCode != 0) GTEST_SKIP() << "strace cannot trace here";
  }
  work.Write("t1/" + c.folder + "a.dat", "one\n");
  work.Write("t2/" + c.folder + "a.dat", "two\n");
  const fs::path outputs = work.Path() / "out" / c.folder;
  fs::create_directories(outputs);
  if (c.asNobody) {
    ASSERT_EQ(chown(outputs.c_str(), launch.runAs->user, launch.runAs->group), 0);
  }

  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    fs::remove(outputs / "a.dat");
    const CommandResult result = RunV6conv(With({"-r", "--out-dir", "out", "t1", "t2", "-j", jobs}), work.Path(), launch);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err.rfind("v6conv: error: out/" + c.folder + "a.dat: the output would overwrite ", 0), 0u)
        << result.err;
    EXPECT_EQ(ReadWholeFile(outputs / "a.dat"), "one\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, OutputOfTwoTreesIn,
    testing::Values(SharedOutputCase{"AnotherUsersOutputFolder", true, "", "d/"},
                    SharedOutputCase{"FolderWhoseFileTimesCannotBeSet", false, "utimensat", ""}),
    [](const testing::TestParamInfo<SharedOutputCase>& info) { return info.param.name; });

// A symbolic link made in the output folder after an output was checked and before it is
// written is not followed: the file it leads to keeps its text. Two jobs held by pipes keep the
// third, checked already, waiting.
TEST(OutputFolder, LinkPlantedAfterTheCheckIsNotFollowed) {
  const WorkFolder work({"x.dat"});
  const fs::path victim = work.Write("victim.dat", "precious\n");
  for (const char* pipe : {"p1", "p2"}) ASSERT_EQ(mkfifo((work.Path() / pipe).c_str(), 0600), 0);
  fs::create_directory(work.Path() / "out");
  RunningCommand command(With({"--out-dir", "out", "-j", "2", "p1", "p2", "x.dat"}), work.Path());
  std::vector<int> writers;
  for (const char* pipe : {"p1", "p2"}) {
    writers.push_back(OpenFifoForWriting(work.Path() / pipe));
    ASSERT_GE(writers.back(), 0) << "the command does not read " << pipe;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (TemporaryFiles(work.Path() / "out").size() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(TemporaryFiles(work.Path() / "out").size(), 2u);
  ASSERT_EQ(symlink("../victim.dat", (work.Path() / "out/x.dat").c_str()), 0);
  for (const int writer : writers) {
    ASSERT_EQ(write(writer, kText.data(), kText.size()), static_cast<ssize_t>(kText.size()));
    close(writer);
  }
  const CommandResult result = command.Wait();

  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err,
            "v6conv: error: out/x.dat: not replaced: a symbolic link (no link in the output folder is followed)\n");
  EXPECT_EQ(ReadWholeFile(victim), "precious\n");
  EXPECT_TRUE(fs::is_symlink(work.Path() / "out/x.dat"));
  EXPECT_EQ(ReadWholeFile(work.Path() / "out/p2"), kTextUtf8);
}

// A file that appears under the output's name while it is converted (another job's result on a
// file system that ignores case, another program) is not replaced by the finished output.
TEST(OutputThatAppearsMeanwhile, IsNotReplaced) {
  const WorkFolder work({});
  HeldRun run(work.Path(), Launch{});
  ASSERT_EQ(TemporaryFiles(work.Path()).size(), 1u);
  work.Write("a.out", "another program's\n");
  run.Release();
  const CommandResult result = run.Command().Wait();
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "v6conv: error: a.out: not replaced: a file of this name appeared while it was converted\n");
  EXPECT_EQ(ReadWholeFile(work.Path() / "a.out"), "another program's\n");
  EXPECT_EQ(TemporaryFiles(work.Path()), std::vector<std::string>{});
}

// --------------------------------------------------------------------------------------------
// Trees converted as they are walked.

// The first file is converted before the walk reaches the last: its error comes before the
// warning about an entry that sorts after it (a list of the whole tree put every warning first).
TEST(StreamingWalk, ConvertsTheFirstFileBeforeTheWalkEnds) {
  const WorkFolder work({});
  work.Write("data/a.txt", "\xFF\n");  // not UTF-8: the way back fails on it
  work.Write("data/m/b.txt", "ok\n");
  ASSERT_EQ(mkfifo((work.Path() / "data/z-fifo").c_str(), 0644), 0);
  const CommandResult result =
      RunV6conv(With({"--reverse", "-r", "data", "--out-dir", "out", "-j", "1"}), work.Path());
  EXPECT_EQ(result.exitCode, 1);
  const std::size_t error = result.err.find("v6conv: error: data/a.txt: byte 0: not valid UTF-8");
  const std::size_t warning = result.err.find("v6conv: warning: data/z-fifo: skipped");
  ASSERT_NE(error, std::string::npos) << result.err;
  ASSERT_NE(warning, std::string::npos) << result.err;
  EXPECT_LT(error, warning) << result.err;
  EXPECT_EQ(ReadWholeFile(work.Path() / "out/m/b.txt"), "ok\n");
}

// --------------------------------------------------------------------------------------------
// -j: files converted at once.

// Every file under `folder` and its bytes, by path relative to it.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) contents[fs::relative(entry.path(), folder).string()] = ReadWholeFile(entry.path());
  }
  return contents;
}

// The lines of `err` apart from the summary, sorted: what was said, whatever the order.
std::vector<std::string> SortedMessages(const std::string& err) {
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("v6conv: files: ")) lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A tree of files of many sizes in nested folders, with an entry that is skipped and one that
// fails, gives the same outputs, counts and messages at any -j.
TEST(Jobs, GiveTheSameOutputsAsOneAtATime) {
  const WorkFolder work({});
  std::string text;
  for (int i = 0; i < 40; ++i) {
    const std::size_t size = (i * 7919) % 200'000;
    text.resize(size);
    for (std::size_t j = 0; j < size; ++j) text[j] = static_cast<char>((j * 31 + i) % 256);
    work.Write("data/" + std::to_string(i % 5) + "/" + std::to_string(i / 5 % 3) + "/f" + std::to_string(i), text);
  }
  ASSERT_EQ(mkfifo((work.Path() / "data/1/fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("missing", (work.Path() / "data/2/dangling").c_str()), 0);

  const CommandResult one = RunV6conv(With({"-r", "data", "--out-dir", "one", "-j", "1", "--verbose"}), work.Path());
  const CommandResult many =
      RunV6conv(With({"-r", "data", "--out-dir", "many", "-j", "6", "--verbose"}), work.Path());

  EXPECT_EQ(one.exitCode, 1);
  EXPECT_EQ(many.exitCode, 1);
  EXPECT_EQ(Counts(one.err), "40 converted, 1 failed, 1 skipped");
  EXPECT_EQ(Counts(many.err), Counts(one.err));
  std::vector<std::string> messages = SortedMessages(many.err);
  for (std::string& line : messages) line = std::regex_replace(line, std::regex("^(v6conv: [a-z]+: )many/"), "$1one/");
  EXPECT_EQ(messages, SortedMessages(one.err));
  EXPECT_EQ(Contents(work.Path() / "many"), Contents(work.Path() / "one"));
  EXPECT_TRUE(TemporaryFiles(work.Path() / "many").empty());
}

// Messages of jobs that fail at once, with progress drawn between them, stay whole lines.
TEST(Jobs, MessagesStayWholeLines) {
  const WorkFolder work({});
  constexpr int kFiles = 60;
  std::vector<std::string> arguments = {"--reverse", "--out-dir", "out", "-j", "8", "--progress", "--verbose"};
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "in/" + std::to_string(i) + ".txt";
    work.Write(name, std::string(1000 + i, 'a') + "\xFF");
    arguments.push_back(name);
  }
  const CommandResult result = RunV6conv(With(arguments), work.Path());
  EXPECT_EQ(result.exitCode, 1);
  const std::regex kLine(R"(v6conv: (error: in/\d+\.txt: byte \d+: not valid UTF-8.*|files: .*))");
  int errors = 0;
  std::istringstream in(result.err);
  for (std::string line; std::getline(in, line);) {
    const std::size_t cleared = line.rfind("\r\033[K");  // what follows a progress line
    const std::string message = cleared == std::string::npos ? line : line.substr(cleared + 4);
    EXPECT_TRUE(std::regex_match(message, kLine)) << line;
    errors += message.starts_with("v6conv: error: ");
  }
  EXPECT_EQ(errors, kFiles);
  EXPECT_EQ(Counts(result.err), "0 converted, 60 failed, 0 skipped");
  EXPECT_TRUE(TemporaryFiles(work.Path() / "out").empty());
}

// A signal removes the temporary files of every job in flight, not only of one.
TEST(Jobs, SignalRemovesTheTemporaryFilesOfAllJobs) {
  const WorkFolder work({});
  constexpr int kPipes = 3;
  std::vector<std::string> arguments = {"--out-dir", "out", "-j", std::to_string(kPipes)};
  for (int i = 0; i < kPipes; ++i) {
    const std::string name = "pipe" + std::to_string(i);
    ASSERT_EQ(mkfifo((work.Path() / name).c_str(), 0600), 0);
    arguments.push_back(name);
  }
  RunningCommand command(With(arguments), work.Path());
  std::vector<int> writers;
  for (int i = 0; i < kPipes; ++i) {
    writers.push_back(OpenFifoForWriting(work.Path() / ("pipe" + std::to_string(i))));
    ASSERT_GE(writers.back(), 0) << "the command does not read pipe" << i;
    ASSERT_EQ(write(writers.back(), kText.data(), kText.size()), static_cast<ssize_t>(kText.size()));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (TemporaryFiles(work.Path() / "out").size() < kPipes && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(TemporaryFiles(work.Path() / "out").size(), static_cast<std::size_t>(kPipes));

  command.Signal(SIGTERM);
  const CommandResult result = command.Wait();
  for (const int writer : writers) close(writer);

  EXPECT_EQ(result.exitCode, 128 + SIGTERM);
  EXPECT_EQ(TemporaryFiles(work.Path() / "out"), std::vector<std::string>{});
}

// More jobs than the open files allowed (ulimit -n) fit: the run takes as many at once as fit and
// says so, and converts every file.
TEST(Jobs, FitTheLimitOfOpenFiles) {
  const WorkFolder work({});
  for (int i = 0; i < 160; ++i) work.Write("data/" + std::to_string(i % 4) + "/f" + std::to_string(i), kText);
  const CommandResult result = RunV6conv(With({"-r", "data", "--out-dir", "out", "-j", "32", "--verbose"}),
                                         work.Path(), Launch{.openFiles = 24});
  EXPECT_EQ(result.exitCode, 0) << result.err.substr(0, 500);
  EXPECT_EQ(Counts(result.err), "160 converted, 0 failed, 0 skipped");
  EXPECT_TRUE(std::regex_search(result.err, std::regex("^v6conv: warning: -j 32: only [1-9] file\\(s\\) at once fit in "
                                                       "the limit of 24 open files \\(ulimit -n\\)\n")))
      << result.err;
  EXPECT_EQ(ReadWholeFile(work.Path() / "out/3/f159"), kTextUtf8);
}

// While a job waits on a slow file system (its rename held up by strace) with its temporary file
// recorded, a signal's handler waits for the record without spinning on a processor.
TEST(Jobs, SignalHandlerWaitsForAStalledJobAsleep) {
  const fs::path strace = "/usr/bin/strace";
  if (!fs::exists(strace)) GTEST_SKIP() << "strace is not installed";
  const WorkFolder work({"a.dat", "b.dat"});
  constexpr double kStallSeconds = 3;
  const Launch stalledRenames{.wrapper = {strace.string(), "-f", "--seccomp-bpf", "-qq", "-o", "/dev/null", "-e",
                                          "trace=rename,renameat,renameat2", "-e",
                                          "inject=rename,renameat,renameat2:delay_enter=3000000", "-E",
                                          "ASAN_OPTIONS=detect_leaks=0"}};
  if (RunV6conv({"--version"}, work.Path(), stalledRenames).exitCode != 0) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  fs::create_directory(work.Path() / "out");
  RunningCommand command(With({"--out-dir", "out", "-j", "2", "a.dat", "b.dat"}), work.Path(), stalledRenames);
  // Written, flushed and renaming: the temporary files are whole.
  const auto whole = [&] {
    const std::vector<std::string> files = TemporaryFiles(work.Path() / "out");
    return files.size() == 2 && std::all_of(files.begin(), files.end(), [](const std::string& file) {
             std::error_code gone;
             return fs::file_size(file, gone) == kTextUtf8.size();
           });
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!whole() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(whole());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  command.SignalWrapped(SIGTERM);
  const CommandResult result = command.Wait();
  EXPECT_EQ(TemporaryFiles(work.Path() / "out"), std::vector<std::string>{});
  EXPECT_LT(result.cpuSeconds, kStallSeconds / 4) << "the handler spun while it waited";
}

TEST(Jobs, CountOutsideItsRangeIsBadUsage) {
  const WorkFolder work;
  for (const char* jobs : {"0", "257"}) {
    const CommandResult result = RunV6conv(With({"data/a.dat", "--out-dir", "out", "-j", jobs}), work.Path());
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err.rfind("v6conv: --jobs: give 1 to 256 files at once\n", 0), 0u) << result.err;
  }
}

}  // namespace
}  // namespace v6conv::Testing
