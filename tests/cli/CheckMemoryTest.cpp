// --check on a mapping file of millions of lines that each give a finding, run with its address
// space capped: the findings must be printed as they are found, not gathered first (which took
// hundreds of megabytes for a file of ten).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "CommandRunner.h"
#include "TestSupport.h"

namespace v6conv::Testing {
namespace {

using Velmo::Version6::Testing::TempFolder;

constexpr std::uint64_t kAddressSpaceCap = 64ull << 20;  // the command needs about 8 MiB
constexpr std::uint64_t kRepeats = 2'500'000;            // 10 MB: 5 million lines, each a finding

TEST(CheckInBoundedMemory, PrintsMillionsOfFindingsAsItGoes) {
  const TempFolder work;
  const auto mapping = work.Write("V6/FONTS/V6DataToWideChar_de.ASC", "");
  {
    // Each pair of lines: one skipped, one that gives byte 21 again.
    std::ofstream out(mapping, std::ios::binary);
    std::string chunk;
    for (int i = 0; i < 10'000; ++i) chunk += "x\n21\t167\n";
    for (std::uint64_t written = 0; written < kRepeats; written += 10'000) out << chunk;
    ASSERT_TRUE(out.good());
  }
  const CommandResult result = RunV6conv(With({"--check"}), work.Path(),
                                         Launch{.outputFile = "/dev/null", .addressSpaceBytes = kAddressSpaceCap});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace v6conv::Testing
