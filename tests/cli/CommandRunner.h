#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace v6conv::Testing {

struct CommandResult {
  int exitCode = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs the built v6conv with `arguments` in `workingFolder`, feeding `input` to its standard
// input, and captures what it writes and its exit status.
CommandResult RunV6conv(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder,
                        const std::string& input = {});

}  // namespace v6conv::Testing
