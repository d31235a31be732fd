#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "cli/platform/FileIdentity.h"

namespace v6conv {

// One input and where its result goes. An empty path stands for standard input or output.
struct ConversionJob {
  std::filesystem::path input;
  std::filesystem::path output;
  // With --out-dir: `output` relative to the output folder, which the run names itself.
  std::filesystem::path outputInFolder;
  bool foundInTree = false;  // found by -r: converted only while it is a regular file
  std::uint64_t number = 0;  // its place in the run, from 1
  // The file found at the output when the guard let the job write it: the only file the output
  // may replace. None where no file was found: a file that appears there later is kept.
  std::optional<FileIdentity> replaces;
};

}  // namespace v6conv
