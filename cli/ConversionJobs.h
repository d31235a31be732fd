#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/platform/FileIdentity.h"
#include "cli/Options.h"

namespace v6conv {

// One input and where its result goes. An empty path stands for standard input or output.
struct ConversionJob {
  std::filesystem::path input;
  std::filesystem::path output;
  bool foundInTree = false;  // found by -r: converted only while it is a regular file
};

// What became of the inputs of one run, for its summary line.
struct RunTally {
  std::uint64_t converted = 0;
  std::uint64_t failed = 0;   // inputs and folders that could not be converted or read
  std::uint64_t skipped = 0;  // entries of a tree that are not converted, each with a warning
  std::uint64_t bytes = 0;    // input bytes converted
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

// Turns the inputs and output options into jobs: one per file, with folders walked when -r is
// given. An output folder that does not exist is created with its parents. Inputs that cannot
// become a job (a folder without -r, a folder that cannot be read) are reported and counted as
// failed; the rest of the tree is still walked. Under -r, entries other than regular files
// and folders, symbolic links to folders and temporary files that an interrupted run left are
// skipped with a warning.
std::vector<ConversionJob> PlanJobs(const Options& options, RunTally& tally);

// Catches outputs that would destroy data before anything is written: an output that is one of
// the inputs (the same file, also through another name or link, or the file on standard input)
// or the output of an earlier job.
class OutputGuard {
 public:
  explicit OutputGuard(const std::vector<ConversionJob>& jobs);

  // True when `job` may write its output; otherwise `problem` says why not.
  bool MayWrite(const ConversionJob& job, std::string& problem) const;

  // Notes that `job` has written its output.
  void Written(const ConversionJob& job);

 private:
  // Kept in maps so that each check costs one lookup however many files there are.
  std::map<FileIdentity, std::string> inputs_;
  std::map<FileIdentity, std::string> outputs_;
};

}  // namespace v6conv
