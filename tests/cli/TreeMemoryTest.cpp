// A tree 2,000 folders deep, converted with the command's address space capped: the walk must hold
// one path and the names of the folders it is in, not a list of paths for each level (which took
// memory growing with the square of the depth).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "CommandRunner.h"
#include "TestSupport.h"

namespace v6conv::Testing {
namespace {

constexpr std::uint64_t kAddressSpaceCap = 64ull << 20;
constexpr int kDepth = 2000;  // "d/" each: the deepest path stays within PATH_MAX

TEST(TreeInBoundedMemory, TwoThousandLevelsDeep) {
  const WorkFolder work({});
  std::string folder = "data";
  ASSERT_EQ(mkdir((work.Path() / folder).c_str(), 0755), 0);
  for (int level = 0; level < kDepth; ++level) {
    folder += "/d";
    ASSERT_EQ(mkdir((work.Path() / folder).c_str(), 0755), 0) << level;
  }
  work.Write(folder + "/f.dat", kSampleText);

  const CommandResult result = RunV6conv(With({"-r", "data", "--out-dir", "out", "-j", "1"}), work.Path(),
                                         Launch{.addressSpaceBytes = kAddressSpaceCap});

  EXPECT_EQ(result.exitCode, 0) << result.err.substr(0, 300);
  EXPECT_EQ(ReadWholeFile(work.Path() / ("out" + folder.substr(4) + "/f.dat")), kSampleTextUtf8);
}

}  // namespace
}  // namespace v6conv::Testing
