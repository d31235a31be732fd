#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace v6conv::Testing {

struct CommandResult {
  int exitCode = -1;  // 128 + the signal's number when a signal ended it
  std::string out;    // standard output
  std::string err;    // standard error
};

// Limits for a run that reads or prints a lot.
struct RunLimits {
  std::uint64_t addressSpaceBytes = 0;  // a cap on the command's address space; 0: none
  bool discardOutput = false;           // standard output goes to /dev/null instead of `out`
};

// The built v6conv, started in `workingFolder` with `arguments`, `input` as its standard input,
// and its standard output and error captured.
class RunningCommand {
 public:
  RunningCommand(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder,
                 const std::string& input = {}, const RunLimits& limits = {});
  RunningCommand(const RunningCommand&) = delete;
  RunningCommand& operator=(const RunningCommand&) = delete;

  void Signal(int signalNumber) const;
  CommandResult Wait();

 private:
  // The captured streams live outside the working folder, so that the command never sees them.
  Velmo::Version6::Testing::TempFolder streams_;
  pid_t process_ = -1;
};

// Runs v6conv to its end.
CommandResult RunV6conv(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder,
                        const std::string& input = {}, const RunLimits& limits = {});

}  // namespace v6conv::Testing
