#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cli/Options.h"

namespace v6conv {

// One input and where its result goes. An empty path stands for standard input or output.
struct ConversionJob {
  std::filesystem::path input;
  std::filesystem::path output;
};

// Turns the inputs and output options into jobs: one per file, with folders walked when -r is
// given. Inputs that cannot become a job (a folder without -r, a folder that cannot be read)
// are reported and left out; `failed` is then set. An output folder that does not exist
// gives no jobs.
std::vector<ConversionJob> PlanJobs(const Options& options, bool& failed);

// Catches outputs that would destroy data before anything is written: an output that is one of
// the inputs (the same file, also through another name or link) or the output of an earlier job.
class OutputGuard {
 public:
  explicit OutputGuard(const std::vector<ConversionJob>& jobs);

  // True when `job` may write its output; otherwise `problem` says why not.
  bool MayWrite(const ConversionJob& job, std::string& problem) const;

  // Notes that `job` has written its output.
  void Written(const ConversionJob& job);

 private:
  // A file's identity, the device and inode that std::filesystem::equivalent compares; kept in
  // maps so that each check costs one lookup however many files there are.
  using FileIdentity = std::pair<dev_t, ino_t>;

  std::map<FileIdentity, std::filesystem::path> inputs_;
  std::map<FileIdentity, std::filesystem::path> outputs_;
};

}  // namespace v6conv
