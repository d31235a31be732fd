#include "cli/OutputGuard.h"

#include <algorithm>

#include "cli/Diagnostics.h"
#include "cli/FindJobs.h"
#include "cli/PathText.h"
#include "cli/platform/FileSystem.h"

namespace v6conv {

namespace fs = std::filesystem;

OutputGuard::OutputGuard(const Options& options) {
  const auto standardInput = [this] {
    if (const auto identity = RegularFileIdentityOf(StandardStream::Input)) {
      inputs_.emplace(*identity, "on standard input");
    }
  };
  if (options.inputs.empty()) standardInput();
  for (const std::string& inputText : options.inputs) {
    const fs::path input = PathFromUtf8(inputText);
    if (inputText.empty()) {
      standardInput();
    } else if (const auto identity = IdentityOf(input)) {
      if (options.recursive && IsFolder(input)) {
        treeTops_.push_back(*identity);
      } else {
        inputs_.emplace(*identity, QuoteForMessage(input));
      }
    }
  }
  if (options.outputFolder.empty()) return;
  const fs::path outputFolder = PathFromUtf8(options.outputFolder);
  outputFolder_ = IdentityOf(outputFolder);
  recordsTreeOutputs_ = !treeTops_.empty() && (options.inputs.size() > 1 || MayFoldNames(outputFolder));
  // What the output folder holds now, where a walk will meet it inside a tree, was there before
  // the run. (An output folder that is itself a tree's top is walked as the tree.)
  bool inTree = false;
  VisitEnclosingFolders(outputFolder, [&](const FileIdentity& folder) {
    inTree = folder != outputFolder_ && std::find(treeTops_.begin(), treeTops_.end(), folder) != treeTops_.end();
    return !inTree;
  });
  if (inTree) outputFolderFilesBeforeRun_ = CountFilesInTree(outputFolder, *this);
}

bool OutputGuard::MayWriteStandardOutput(std::string& problem) const {
  const std::optional<FileIdentity> standardOutput = RegularFileIdentityOf(StandardStream::Output);
  if (!standardOutput) return true;
  const auto input = inputs_.find(*standardOutput);
  if (input == inputs_.end()) return true;
  problem = "standard output is the input " + input->second +
            ", which would grow without end; nothing is converted";
  return false;
}

bool OutputGuard::MayWrite(ConversionJob& job, std::string& problem) {
  if (job.output.empty()) return true;  // standard output
  const std::optional<FileFacts> existing = FactsOf(job.output);
  if (existing) job.replaces = existing->identity;
  const bool exists = existing.has_value();
  const FileIdentity identity = exists ? existing->identity : FileIdentity{};
  if (const auto input = inputs_.find(identity); exists && input != inputs_.end()) {
    problem = "the output would overwrite the input " + input->second;
    return false;
  }
  const bool regular = exists && existing->regular;
  if (regular && InTreeBeingConverted(job.output)) {
    problem = "the output would overwrite a file of a folder being converted";
    return false;
  }
  // A new file is claimed by its name; one that appears under another name meanwhile (on a file
  // system that ignores case) is not replaced (OutputFile).
  const std::string name = PathText(job.output.lexically_normal());
  const std::lock_guard lock(mutex_);
  std::optional<std::uint64_t> claimant;
  if (const auto claim = claimedNames_.find(name); claim != claimedNames_.end()) claimant = claim->second;
  if (const auto claim = claimedFiles_.find(identity); exists && claim != claimedFiles_.end()) claimant = claim->second;
  if (claimant) {
    problem = "the output would overwrite the result of " + claimants_[*claimant];
    return false;
  }
  if (const auto output = outputs_.find(identity); exists && output != outputs_.end()) {
    problem = "the output would overwrite the result of " + output->second;
    return false;
  }
  if (exists && treeOutputs_.contains(identity)) {
    problem = "the output would overwrite the result of an earlier file of this run (another input gives the same "
              "output)";
    return false;
  }
  claimedNames_.emplace(name, job.number);
  if (exists) claimedFiles_.emplace(identity, job.number);
  claimants_.emplace(job.number, QuoteForMessage(job.input));
  return true;
}

void OutputGuard::Done(const ConversionJob& job, bool written) {
  // Outputs of files named on the command line are remembered with the input's name, so that a
  // clash names it.
  const bool recorded = written && (!job.foundInTree || recordsTreeOutputs_);
  const std::optional<FileIdentity> identity = recorded ? IdentityOf(job.output) : std::nullopt;
  const std::lock_guard lock(mutex_);
  std::erase_if(claimedNames_, [&](const auto& claim) { return claim.second == job.number; });
  std::erase_if(claimedFiles_, [&](const auto& claim) { return claim.second == job.number; });
  claimants_.erase(job.number);
  if (!identity) return;
  if (job.foundInTree) {
    treeOutputs_.insert(*identity);
  } else {
    outputs_.emplace(*identity, QuoteForMessage(job.input));
  }
}

bool OutputGuard::InTreeBeingConverted(const fs::path& output) const {
  fs::path target;
  std::string ignored;
  if (treeTops_.empty() || !FollowLinks(output, target, ignored)) return false;
  // The first of the walked folders and the output folder (which is not walked) that holds it.
  bool inTree = false;
  VisitEnclosingFolders(target.parent_path(), [&](const FileIdentity& folder) {
    inTree = std::find(treeTops_.begin(), treeTops_.end(), folder) != treeTops_.end();
    return !inTree && folder != outputFolder_;
  });
  return inTree;
}

}  // namespace v6conv
