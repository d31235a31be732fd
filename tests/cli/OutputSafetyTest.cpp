// The command's output can never damage anything: links are written through, replaced files
// keep their owner without privileged mode bits, an input on standard input is never
// overwritten, interruptions leave nothing misleading behind, and output that is lost is an
// error.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "CommandRunner.h"
#include "TestSupport.h"

namespace v6conv::Testing {
namespace {

namespace fs = std::filesystem;

const std::string& kText = kSampleText;
const std::string& kTextUtf8 = kSampleTextUtf8;
using Work = WorkFolder;

// The documented pattern: ".v6conv-" and six letters or digits.
bool IsDocumentedTemporaryName(const fs::path& path) {
  return std::regex_match(path.filename().string(), std::regex(R"(\.v6conv-[A-Za-z0-9]{6})"));
}

// -o naming a symbolic link writes to what the link points to, as '>' would; the link stays.
struct LinkCase {
  std::string name;
  std::string linkTarget;       // what "link" points to
  std::string existingContent;  // written at `result` before the run, unless empty
  std::string result;  // where the output must land: a file, "stdout" (captured), or "" (a device)
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

class OutputThroughLink : public testing::TestWithParam<LinkCase> {};

TEST_P(OutputThroughLink, WritesWhereTheLinkPoints) {
  const LinkCase& c = GetParam();
  const Work work;
  work.Write("elsewhere/keep", "");
  work.Write("elsewhere/further/keep", "");
  if (!c.existingContent.empty()) work.Write(c.result, c.existingContent);
  ASSERT_EQ(symlink("further/final.txt", (work.Path() / "elsewhere/hop").c_str()), 0);
  ASSERT_EQ(symlink(c.linkTarget.c_str(), (work.Path() / "link").c_str()), 0);

  const CommandResult result = RunV6conv(With({"data/a.dat", "-o", "link"}), work.Path());

  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(fs::is_symlink(work.Path() / "link"));
  EXPECT_EQ(fs::read_symlink(work.Path() / "link"), c.linkTarget);
  if (c.result == "stdout") {
    EXPECT_EQ(result.out, kTextUtf8);
  } else if (!c.result.empty()) {
    EXPECT_EQ(ReadWholeFile(work.Path() / c.result), kTextUtf8);
  }
  EXPECT_EQ(TemporaryFiles(work.Path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Links, OutputThroughLink,
    testing::Values(LinkCase{"ToAFileInAnotherFolder", "elsewhere/target.txt", "old", "elsewhere/target.txt"},
                    LinkCase{"ToAFileYetToBeMade", "elsewhere/new.txt", "", "elsewhere/new.txt"},
                    LinkCase{"ThroughTwoLinks", "elsewhere/hop", "old", "elsewhere/further/final.txt"},
                    LinkCase{"ToTheCommandsStandardOutput", "/proc/self/fd/1", "", "stdout"},
                    LinkCase{"ToADevice", "/dev/null", "", ""}),
    [](const testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

TEST(OutputThroughLink, ToItselfIsAnError) {
  const Work work;
  ASSERT_EQ(symlink("loop", (work.Path() / "loop").c_str()), 0);
  const CommandResult result = RunV6conv(With({"data/a.dat", "-o", "loop"}), work.Path());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "v6conv: error: loop: cannot open: Too many levels of symbolic links\n");
  EXPECT_TRUE(fs::is_symlink(work.Path() / "loop"));
}

// Standard output appended to by the shell (>>) keeps what was there: the command writes on
// through it instead of replacing the file.
TEST(OutputThroughLink, ToAppendedStandardOutputKeepsEarlierText) {
  const Work work;
  const fs::path captured = work.Write("captured", "earlier\n");
  ASSERT_EQ(symlink("/proc/self/fd/1", (work.Path() / "link").c_str()), 0);
  const CommandResult result =
      RunV6conv(With({"data/a.dat", "-o", "link"}), work.Path(), Launch{.outputFile = captured, .outputAppended = true});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadWholeFile(captured), "earlier\n" + kTextUtf8);
}

// Replacing a file as root keeps its owner and group and drops setuid, setgid and sticky bits.
TEST(ReplacedFile, KeepsOwnerAndGroupWithoutPrivilegedBits) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file another owner";
  const Work work;
  const fs::path output = work.Write("out.txt", "old");
  ASSERT_EQ(chown(output.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(output.c_str(), 07754), 0);

  const CommandResult result = RunV6conv(With({"--reverse", "-o", "out.txt"}), work.Path(), Launch{.input = "new"});

  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadWholeFile(output), "new");
  struct stat status {};
  ASSERT_EQ(stat(output.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0754u);
  EXPECT_EQ(status.st_uid, 65534u);
  EXPECT_EQ(status.st_gid, 65534u);
}

// Another user replaces a file of root only where '>' would have let them write it.
struct OwnerCase {
  std::string name;
  mode_t mode;  // of root's file
  int exitCode;
  std::string content;  // of the file after the run
  std::string err;
};

void PrintTo(const OwnerCase& c, std::ostream* out) { *out << c.name; }

class ReplacedFileOfAnotherUser : public testing::TestWithParam<OwnerCase> {};

TEST_P(ReplacedFileOfAnotherUser, IsReplacedOnlyWhereWritable) {
  const OwnerCase& c = GetParam();
  std::string whyNot;
  const std::optional<RunAs> nobody = Nobody(whyNot);
  if (!nobody) GTEST_SKIP() << whyNot;
  const Work work;
  const fs::path output = work.Write("shared/root.txt", "old");
  ASSERT_EQ(chmod((work.Path() / "shared").c_str(), 0777), 0);  // anyone may add and rename files here
  ASSERT_EQ(chmod(output.c_str(), c.mode), 0);

  const CommandResult result =
      RunV6conv(With({"--reverse", "-o", "shared/root.txt"}), work.Path(), Launch{.input = "new", .runAs = nobody});

  EXPECT_EQ(result.exitCode, c.exitCode);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(ReadWholeFile(output), c.content);
  struct stat status {};
  ASSERT_EQ(stat(output.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, c.mode);
  EXPECT_EQ(TemporaryFiles(work.Path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Owners, ReplacedFileOfAnotherUser,
    testing::Values(OwnerCase{"ReadOnlyIsRefused", 0644, 1, "old",
                              "v6conv: error: shared/root.txt: not replaced: the file belongs to another user and is "
                              "not writable for this one\n"},
                    OwnerCase{"WritableIsReplaced", 0666, 0, "new", ""}),
    [](const testing::TestParamInfo<OwnerCase>& info) { return info.param.name; });

// `v6conv -o s.dat < s.dat` is refused like a named input.
TEST(StandardInput, IsNeverOverwritten) {
  const Work work;
  const CommandResult result =
      RunV6conv(With({"-o", "data/a.dat"}), work.Path(), Launch{.inputFile = work.Path() / "data/a.dat"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "v6conv: error: data/a.dat: the output would overwrite the input on standard input\n");
  EXPECT_EQ(ReadWholeFile(work.Path() / "data/a.dat"), kText);
}

// A signal inherited as ignored (nohup, a background job of a script) stays ignored.
TEST(Signals, InheritedAsIgnoredStayIgnored) {
  for (const int signalNumber : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    SCOPED_TRACE(signalNumber);
    const Work work;
    HeldRun run(work.Path(), Launch{.ignoredSignals = {signalNumber}});
    ASSERT_EQ(TemporaryFiles(work.Path()).size(), 1u);
    run.Command().Signal(signalNumber);
    run.Release();
    const CommandResult result = run.Command().Wait();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadWholeFile(work.Path() / "a.out"), kTextUtf8);
  }
}

// Every signal whose default action ends the process removes the temporary file, then ends the
// command as the signal would. Until then, the temporary file carries the documented name.
TEST(Signals, HandledOnesRemoveTheTemporaryFile) {
  for (const int signalNumber : {SIGHUP, SIGINT, SIGPIPE, SIGTERM, SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                                 SIGPROF, SIGRTMIN, SIGRTMAX}) {
    SCOPED_TRACE(signalNumber);
    const Work work;
    HeldRun run(work.Path(), Launch{});
    const std::vector<std::string> temporary = TemporaryFiles(work.Path());
    ASSERT_EQ(temporary.size(), 1u);
    EXPECT_TRUE(IsDocumentedTemporaryName(temporary.front())) << temporary.front();
    run.Command().Signal(signalNumber);
    const CommandResult result = run.Command().Wait();
    EXPECT_EQ(result.exitCode, 128 + signalNumber);
    EXPECT_FALSE(fs::exists(work.Path() / "a.out"));
    EXPECT_EQ(TemporaryFiles(work.Path()), std::vector<std::string>{});
  }
}

// What SIGKILL leaves carries the documented name and does not confuse a later run: the output
// is written beside it, and a tree walk skips it with a warning instead of converting it.
TEST(Signals, WhatSigkillLeavesIsRecognisedAndHarmless) {
  const Work work;
  {
    HeldRun run(work.Path(), Launch{});
    run.Command().Signal(SIGKILL);
    EXPECT_EQ(run.Command().Wait().exitCode, 128 + SIGKILL);
  }
  const std::vector<std::string> leftovers = TemporaryFiles(work.Path());
  ASSERT_EQ(leftovers.size(), 1u);
  const fs::path leftover = leftovers.front();
  EXPECT_TRUE(IsDocumentedTemporaryName(leftover)) << leftover;
  fs::remove(work.Path() / "pipe");

  const CommandResult again = RunV6conv(With({"data/a.dat", "-o", "a.out"}), work.Path());
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(ReadWholeFile(work.Path() / "a.out"), kTextUtf8);
  EXPECT_TRUE(fs::exists(leftover));  // perhaps another run's: never removed by this one
  fs::remove(work.Path() / "a.out");  // UTF-8, which the walk would convert with a warning of its own

  const CommandResult tree = RunV6conv(With({"-r", ".", "--out-dir", "converted"}), work.Path());
  EXPECT_EQ(tree.exitCode, 0) << tree.err;
  EXPECT_EQ(tree.err, "v6conv: warning: ./" + leftover.filename().string() +
                          ": skipped: a temporary file that an interrupted run of v6conv left (it may be removed)\n");
  EXPECT_EQ(ReadWholeFile(work.Path() / "converted/data/a.dat"), kTextUtf8);
  EXPECT_FALSE(fs::exists(work.Path() / "converted" / leftover.filename()));
}

// Names up to the file system's limit of 255 bytes can be written, through -o and --out-dir.
TEST(LongNames, UpTo255BytesAreWritten) {
  const Work work;
  const std::string name(255, 'n');
  work.Write("long/" + name, kText);

  const CommandResult direct = RunV6conv(With({"data/a.dat", "-o", name}), work.Path());
  EXPECT_EQ(direct.exitCode, 0) << direct.err;
  EXPECT_EQ(ReadWholeFile(work.Path() / name), kTextUtf8);

  const CommandResult intoFolder = RunV6conv(With({"long/" + name, "--out-dir", "out"}), work.Path());
  EXPECT_EQ(intoFolder.exitCode, 0) << intoFolder.err;
  EXPECT_EQ(ReadWholeFile(work.Path() / "out" / name), kTextUtf8);
  EXPECT_EQ(TemporaryFiles(work.Path()), std::vector<std::string>{});
}

// Whatever the command prints on standard output, losing it is an error with exit status 1.
struct LostOutputCase {
  std::string name;
  std::vector<std::string> arguments;
};

void PrintTo(const LostOutputCase& c, std::ostream* out) { *out << c.name; }

class LostStandardOutput : public testing::TestWithParam<LostOutputCase> {};

TEST_P(LostStandardOutput, IsAnError) {
  const LostOutputCase& c = GetParam();
  const Work work;
  const CommandResult full = RunV6conv(c.arguments, work.Path(), Launch{.outputFile = "/dev/full"});
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_NE(full.err.find("v6conv: error: standard output: cannot write"), std::string::npos) << full.err;

  const CommandResult closed = RunV6conv(c.arguments, work.Path(), Launch{.outputClosed = true});
  EXPECT_EQ(closed.exitCode, 1);
  EXPECT_NE(closed.err.find("v6conv: error: standard output: cannot write"), std::string::npos) << closed.err;
}

INSTANTIATE_TEST_SUITE_P(Actions, LostStandardOutput,
                         testing::Values(LostOutputCase{"Help", {"--help"}},
                                         LostOutputCase{"Version", {"--version"}},
                                         LostOutputCase{"ListCodePages", {"--list-codepages"}},
                                         LostOutputCase{"ShowTable", With({"--show-table"})},
                                         LostOutputCase{"Check", With({"--check"})},
                                         LostOutputCase{"Conversion", With({"data/a.dat"})}),
                         [](const testing::TestParamInfo<LostOutputCase>& info) { return info.param.name; });

// With standard input closed, the temporary output file must not take its number and be read
// as the (empty) input: the run fails instead of writing an empty result.
TEST(ClosedStandardInput, IsAnErrorNotAnEmptyInput) {
  const Work work;
  const CommandResult result = RunV6conv(With({"-o", "a.out"}), work.Path(), Launch{.inputClosed = true});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "v6conv: error: standard input: cannot read: Bad file descriptor\n");
  EXPECT_FALSE(fs::exists(work.Path() / "a.out"));
  EXPECT_EQ(TemporaryFiles(work.Path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace v6conv::Testing
