#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "cli/platform/FileIdentity.h"
#include "cli/platform/FileSystem.h"
#include "cli/Options.h"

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

// What became of the inputs of one run, for its summary line; counted by every job at once.
struct RunTally {
  std::atomic<std::uint64_t> converted = 0;
  std::atomic<std::uint64_t> failed = 0;   // inputs and folders that could not be converted or read
  std::atomic<std::uint64_t> skipped = 0;  // entries of a tree that are not converted, each with a warning
  std::atomic<std::uint64_t> bytes = 0;    // input bytes converted
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

// Makes the output folder and its parents where they do not exist, as `mkdir -p` would. False,
// after an error message, when it cannot be made. Nothing to do without --out-dir.
bool MakeOutputFolder(const Options& options);

// Catches outputs that would destroy data before anything is written: an output that is one of
// the inputs (the same file, also through another name or link, or the file on standard input),
// a file of a folder being converted, or the output of another job of the run. A file in a tree
// is known as an input by the folders that hold it, so that no list of inputs is kept. Outputs
// are recorded only where two inputs can give one output: the outputs of files named on the
// command line, and, where a tree shares --out-dir with other inputs or the output folder's file
// system may take two names for one (ignoring case), every output the run writes (the identity
// of each, 16 bytes and the set's own cost). One tree alone into a folder that tells names apart
// needs no record: its files give different names there, and the run follows no link below it. MayWrite claims the output until Done, so that jobs asked about in order and then run
// at once keep that order: the first of two jobs with one output writes it.
class OutputGuard {
 public:
  // Call once the output folder exists and before anything is written.
  explicit OutputGuard(const Options& options);

  // False, with `problem` set, when standard output is one of the inputs: `v6conv f >> f`.
  bool MayWriteStandardOutput(std::string& problem) const;

  // True when `job` may write its output, noting in `job.replaces` the file found there;
  // otherwise `problem` says why not.
  bool MayWrite(ConversionJob& job, std::string& problem);

  // Notes that `job` has ended, having written its output or not.
  void Done(const ConversionJob& job, bool written);

  // For the tree walk: whether `folder` is the output folder, and how many files it held when
  // the run began, where it lies in a tree being converted (0 elsewhere).
  bool IsOutputFolder(const FileIdentity& folder) const { return folder == outputFolder_; }
  std::uint64_t OutputFolderFilesBeforeRun() const { return outputFolderFilesBeforeRun_; }

 private:
  struct IdentityHash {
    std::size_t operator()(const FileIdentity& identity) const {
      return std::hash<std::uint64_t>()(identity.first * 0x9E3779B97F4A7C15ull ^ identity.second);
    }
  };

  bool InTreeBeingConverted(const std::filesystem::path& output) const;

  std::map<FileIdentity, std::string> inputs_;  // the files named as inputs, and standard input's
  std::vector<FileIdentity> treeTops_;          // the folders walked with -r
  std::optional<FileIdentity> outputFolder_;
  std::uint64_t outputFolderFilesBeforeRun_ = 0;
  bool recordsTreeOutputs_ = false;  // two files of the trees may give one output

  std::mutex mutex_;
  std::map<FileIdentity, std::string> outputs_;  // written for inputs named on the command line
  std::unordered_set<FileIdentity, IdentityHash> treeOutputs_;  // written for files found in trees
  // The outputs of the jobs in flight, by number: existing files, and new names.
  std::map<FileIdentity, std::uint64_t> claimedFiles_;
  std::map<std::string, std::uint64_t> claimedNames_;
  std::map<std::uint64_t, std::string> claimants_;  // the inputs of those jobs
};

// Finds the run's jobs in order and hands each to `take` as soon as it is found: standard input,
// or each input, and the files of each folder under -r while the walk goes on. Each folder's
// names are read and sorted when the walk enters it, so that memory grows with the depth of the
// tree and the size of its folders, not with the number of files. Inputs that cannot become a
// job (a folder without -r, a folder that cannot be read) are reported and counted as failed;
// the rest of the tree is still walked. Under -r, entries other than regular files and folders,
// symbolic links to folders and temporary files that an interrupted run left are skipped with a
// warning; the output folder is not walked, and the files it held before the run are counted
// as skipped, with a warning. A tree file whose name the system cannot give an output in the
// output folder (a drive or stream name on Windows) is reported and counted as failed.
// The jobs are numbered from 1.
void FindJobs(const Options& options, const OutputGuard& guard, RunTally& tally,
              const std::function<void(ConversionJob&&)>& take);

}  // namespace v6conv
