// Huge mapping files: one line of hundreds of megabytes, and millions of lines. Init runs in a
// forked child whose address space is capped a little above what it uses before Init, so that
// a reader that held a whole line or every skipped line number in memory fails the test
// (through an allocation failure or a crash) instead of slowing the machine down.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <filesystem>
#include <fstream>
#include <string>

#include "TestSupport.h"
#include "velmo/version6/Version6ToWideCharConverter.h"

namespace Velmo::Version6 {
namespace {

using Testing::Version6Folder;

constexpr std::uint64_t kHeadroomBytes = 32ull << 20;  // what Init may add to the child's address space
constexpr std::size_t kChunkBytes = 1 << 20;

// head + `count` copies of `unit` + tail, written a chunk at a time.
struct MappingContent {
  std::string head;
  std::string unit;
  std::uint64_t count;
  std::string tail;
};

void WriteMappingFile(const std::filesystem::path& path, const MappingContent& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content.head;
  const std::uint64_t unitsPerChunk = std::max<std::uint64_t>(1, kChunkBytes / content.unit.size());
  std::string chunk;
  for (std::uint64_t i = 0; i < unitsPerChunk; ++i) chunk += content.unit;
  for (std::uint64_t written = 0; written < content.count; written += unitsPerChunk) {
    const std::uint64_t units = std::min(unitsPerChunk, content.count - written);
    out.write(chunk.data(), static_cast<std::streamsize>(units * content.unit.size()));
  }
  out << content.tail;
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::uint64_t AddressSpaceBytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// What the child saw, passed back through a pipe.
struct Outcome {
  bool ready = false;
  int error = 0;
  std::uint64_t line = 0;
  std::uint64_t skippedLineCount = 0;
  std::size_t listedSkippedLines = 0;
  char16_t byte21 = 0;  // what byte 21 converts to, when ready
};

// Runs Init on the mapping file in a child process under the address space cap. Fails the
// test when the child does not exit normally.
Outcome InitInCappedChild(const Version6Folder& folder) {
  int fds[2];
  if (pipe(fds) != 0) ADD_FAILURE() << "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const auto cap = static_cast<rlim_t>(AddressSpaceBytes() + kHeadroomBytes);
    const rlimit limit{cap, cap};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    Outcome outcome;
    Version6ToWideCharConverter converter;
    outcome.ready = converter.Init(folder.Path().string(), "de", 850);
    const InitReport& report = converter.LastInitReport();
    outcome.error = static_cast<int>(report.error);
    outcome.line = report.line;
    outcome.skippedLineCount = report.skippedLineCount;
    outcome.listedSkippedLines = report.skippedLines.size();
    std::u16string converted;
    const std::uint8_t byte21 = 21;
    if (converter.Convert(&byte21, 1, converted)) outcome.byte21 = converted[0];
    const bool sent = write(fds[1], &outcome, sizeof outcome) == static_cast<ssize_t>(sizeof outcome);
    _exit(sent ? 0 : 4);
  }
  close(fds[1]);
  Outcome outcome;
  const bool received = read(fds[0], &outcome, sizeof outcome) == static_cast<ssize_t>(sizeof outcome);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the child " << (WIFSIGNALED(status) ? "died of signal " + std::to_string(WTERMSIG(status))
                                              : "exited with " + std::to_string(WEXITSTATUS(status)));
  EXPECT_TRUE(received);
  return outcome;
}

struct HugeFileCase {
  const char* description;
  MappingContent content;
  InitError error;                 // None: Init succeeds
  std::uint64_t line;              // for ValueOutOfRange
  std::uint64_t skippedLineCount;  // when Init succeeds
  char16_t byte21;                 // when Init succeeds; code page 850 alone gives U+0015
};

constexpr std::uint64_t kLongLineMegabytes = 300;
constexpr std::uint64_t kManyLines = 5'000'000;
const std::string kMegabyteOf9s(kChunkBytes, '9');
const std::string kMegabyteOfXs(kChunkBytes, 'x');

const HugeFileCase kHugeFileCases[] = {
    {"one line of digits, no newline", {"21\t", kMegabyteOf9s, kLongLineMegabytes, ""},
     InitError::ValueOutOfRange, 1, 0, 0},
    {"one line of text, no newline", {"", kMegabyteOfXs, kLongLineMegabytes, ""}, InitError::None, 0, 1, 0x15},
    {"a pair, then text without a newline", {"21\t167 ", kMegabyteOfXs, kLongLineMegabytes, ""},
     InitError::None, 0, 0, 0xA7},
    {"millions of lines of text", {"", "x\r\n", kManyLines, "21\t167\r\n"}, InitError::None, 0, kManyLines, 0xA7},
    {"millions of pairs", {"", "21\t8364\r\n", kManyLines, "21\t167"}, InitError::None, 0, 0, 0xA7},
    {"a value out of range after millions of lines", {"", "x\n", kManyLines, "21\t70000\n"},
     InitError::ValueOutOfRange, kManyLines + 1, 0, 0},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const HugeFileCase& test, std::ostream* out) { *out << test.description; }

class HugeMappingFile : public ::testing::TestWithParam<HugeFileCase> {};

TEST_P(HugeMappingFile, InitStaysInBoundedMemory) {
  const HugeFileCase& test = GetParam();
  const Version6Folder folder;
  WriteMappingFile(folder.Path() / "FONTS" / "V6DataToWideChar_de.ASC", test.content);

  const Outcome outcome = InitInCappedChild(folder);
  EXPECT_EQ(static_cast<InitError>(outcome.error), test.error);
  EXPECT_EQ(outcome.ready, test.error == InitError::None);
  if (test.error == InitError::ValueOutOfRange) {
    EXPECT_EQ(outcome.line, test.line);
  }
  if (test.error == InitError::None) {
    EXPECT_EQ(outcome.skippedLineCount, test.skippedLineCount);
    EXPECT_EQ(outcome.listedSkippedLines, std::min<std::uint64_t>(test.skippedLineCount, InitReport::kMaxListedSkippedLines));
    EXPECT_EQ(outcome.byte21, test.byte21);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HugeMappingFile, ::testing::ValuesIn(kHugeFileCases),
                         [](const auto& info) { return Testing::TestName(info.param.description); });

}  // namespace
}  // namespace Velmo::Version6
