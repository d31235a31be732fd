#pragma once

#include <sys/types.h>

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

// The built v6conv, started in `workingFolder` with `arguments`, `input` as its standard input,
// and its standard output and error captured.
class RunningCommand {
 public:
  RunningCommand(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder,
                 const std::string& input = {});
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
                        const std::string& input = {});

}  // namespace v6conv::Testing
