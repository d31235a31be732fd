#include "cli/ConversionJobs.h"

#include <optional>

#include "cli/Diagnostics.h"
#include "cli/OutputFile.h"
#include "cli/PathText.h"
#include "cli/platform/FileSystem.h"

namespace v6conv {
namespace {

namespace fs = std::filesystem;

// Why a tree entry is not converted; empty for a file to convert.
std::string ReasonToSkip(const FolderEntry& entry) {
  if (OutputFile::IsTemporaryName(PathText(entry.path.filename()))) {
    return "a temporary file that an interrupted run of v6conv left (it may be removed)";
  }
  switch (entry.kind) {
    case EntryKind::LinkToFolder:
      return entry.kindName + " (-r does not follow them; give the folder itself to convert it)";
    case EntryKind::Other:
      return entry.kindName + ", not a regular file (name it on the command line to convert it)";
    case EntryKind::File:
    case EntryKind::Folder:
      break;
  }
  return {};
}

// Walks one folder given with -r: every regular file becomes a job whose output mirrors its
// place under the output folder. The output folder itself is left out, so that a second run
// does not convert the first one's results. A folder that cannot be read is reported and the
// walk goes on with the others.
class TreeWalk {
 public:
  TreeWalk(const fs::path& top, const fs::path& outputFolder, std::vector<ConversionJob>& jobs, RunTally& tally)
      : top_(top), outputFolder_(outputFolder), outputIdentity_(IdentityOf(outputFolder)), jobs_(jobs),
        tally_(tally) {}

  void Walk(const fs::path& folder) {
    // Name order, so that runs over the same tree go the same way.
    std::vector<FolderEntry> entries;
    if (std::string error; !ListFolder(folder, entries, error)) {
      PrintError(QuoteForMessage(folder) + ": cannot read the folder: " + error);
      ++tally_.failed;
    }
    for (const FolderEntry& entry : entries) {
      if (entry.kind == EntryKind::Folder) {
        if (!outputIdentity_ || IdentityOf(entry.path) != outputIdentity_) Walk(entry.path);
        continue;
      }
      if (const std::string reason = ReasonToSkip(entry); !reason.empty()) {
        PrintWarning(QuoteForMessage(entry.path) + ": skipped: " + reason);
        ++tally_.skipped;
        continue;
      }
      jobs_.push_back({entry.path, outputFolder_ / entry.path.lexically_relative(top_), true});
    }
  }

 private:
  const fs::path& top_;
  const fs::path& outputFolder_;
  std::optional<FileIdentity> outputIdentity_;
  std::vector<ConversionJob>& jobs_;
  RunTally& tally_;
};

// Makes the output folder and its parents where they do not exist, as `mkdir -p` would.
bool MakeOutputFolder(const fs::path& folder) {
  std::string error;
  if (MakeFolders(folder, error)) return true;
  PrintError(QuoteForMessage(folder) + ": cannot create the output folder: " + error);
  return false;
}

}  // namespace

std::vector<ConversionJob> PlanJobs(const Options& options, RunTally& tally) {
  std::vector<ConversionJob> jobs;
  if (options.inputs.empty()) {
    jobs.push_back({{}, PathFromUtf8(options.outputFile)});
    return jobs;
  }
  const fs::path outputFolder = PathFromUtf8(options.outputFolder);
  if (!outputFolder.empty() && !MakeOutputFolder(outputFolder)) {
    ++tally.failed;
    return jobs;
  }
  for (const std::string& inputText : options.inputs) {
    const fs::path input = PathFromUtf8(inputText);
    if (IsFolder(input)) {
      if (options.recursive) {
        TreeWalk(input, outputFolder, jobs, tally).Walk(input);
      } else {
        PrintError(QuoteForMessage(input) + ": is a folder (use -r with --out-dir to convert the files in it)");
        ++tally.failed;
      }
    } else if (!outputFolder.empty()) {
      jobs.push_back({input, outputFolder / input.filename()});
    } else {
      jobs.push_back({input, PathFromUtf8(options.outputFile)});
    }
  }
  return jobs;
}

OutputGuard::OutputGuard(const std::vector<ConversionJob>& jobs) {
  for (const ConversionJob& job : jobs) {
    if (job.input.empty()) {
      if (const auto identity = RegularFileIdentityOf(StandardStream::Input)) {
        inputs_.emplace(*identity, "on standard input");
      }
    } else if (const auto identity = IdentityOf(job.input)) {
      inputs_.emplace(*identity, QuoteForMessage(job.input));
    }
  }
}

bool OutputGuard::MayWrite(const ConversionJob& job, std::string& problem) const {
  const auto identity = IdentityOf(job.output);
  if (!identity) return true;  // standard output, or a file that does not exist yet
  if (const auto input = inputs_.find(*identity); input != inputs_.end()) {
    problem = "the output would overwrite the input " + input->second;
    return false;
  }
  if (const auto output = outputs_.find(*identity); output != outputs_.end()) {
    problem = "the output would overwrite the result of " + output->second;
    return false;
  }
  return true;
}

void OutputGuard::Written(const ConversionJob& job) {
  if (const auto identity = IdentityOf(job.output)) outputs_.emplace(*identity, QuoteForMessage(job.input));
}

}  // namespace v6conv
