#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "cli/ConversionJob.h"
#include "cli/Options.h"
#include "cli/platform/FileIdentity.h"

namespace v6conv {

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

}  // namespace v6conv
