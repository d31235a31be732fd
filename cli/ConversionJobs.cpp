#include "cli/ConversionJobs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <system_error>

#include "cli/Diagnostics.h"
#include "cli/FileIdentity.h"
#include "cli/OutputFile.h"

namespace v6conv {
namespace {

namespace fs = std::filesystem;

// The file on standard input; none for a pipe, terminal or device, which output cannot damage.
std::optional<FileIdentity> StandardInputFileIdentity() {
  struct stat status {};
  if (fstat(STDIN_FILENO, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return IdentityOf(status);
}

bool IsFolder(const fs::path& path) {
  std::error_code ignored;
  return fs::is_directory(path, ignored);
}

// Why a tree entry of this type is not converted; empty for a regular file.
std::string ReasonToSkip(const fs::directory_entry& entry) {
  if (OutputFile::IsTemporaryName(entry.path().filename().native())) {
    return "a temporary file that an interrupted run of v6conv left (it may be removed)";
  }
  std::error_code ignored;
  const fs::file_status status = entry.status(ignored);  // through links
  if (entry.is_symlink(ignored) && fs::is_directory(status)) {
    return "a symbolic link to a folder (-r does not follow them; give the folder itself to convert it)";
  }
  const char* kind = fs::is_fifo(status)              ? "a FIFO"
                     : fs::is_socket(status)          ? "a socket"
                     : fs::is_character_file(status)  ? "a character device"
                     : fs::is_block_file(status)      ? "a block device"
                                                      : nullptr;
  if (kind == nullptr) return {};  // a regular file, or a dangling link that opening reports
  return std::string(kind) + ", not a regular file (name it on the command line to convert it)";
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
    std::error_code error;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator entry(folder, error); !error && entry != fs::directory_iterator();
         entry.increment(error)) {
      entries.push_back(*entry);
    }
    if (error) {
      PrintError(folder.string() + ": cannot read the folder: " + error.message());
      ++tally_.failed;
    }
    // Name order, so that runs over the same tree go the same way.
    std::sort(entries.begin(), entries.end());
    for (const fs::directory_entry& entry : entries) {
      std::error_code ignored;
      if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
        if (!outputIdentity_ || IdentityOf(entry.path()) != outputIdentity_) Walk(entry.path());
        continue;
      }
      if (const std::string reason = ReasonToSkip(entry); !reason.empty()) {
        PrintWarning(entry.path().string() + ": skipped: " + reason);
        ++tally_.skipped;
        continue;
      }
      jobs_.push_back({entry.path(), outputFolder_ / entry.path().lexically_relative(top_), true});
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
  std::error_code error;
  fs::create_directories(folder, error);
  if (!error && IsFolder(folder)) return true;
  PrintError(folder.string() + ": cannot create the output folder: " +
             (error ? error.message() : std::string("a file of that name exists")));
  return false;
}

}  // namespace

std::vector<ConversionJob> PlanJobs(const Options& options, RunTally& tally) {
  std::vector<ConversionJob> jobs;
  if (options.inputs.empty()) {
    jobs.push_back({{}, options.outputFile});
    return jobs;
  }
  const fs::path outputFolder = options.outputFolder;
  if (!outputFolder.empty() && !MakeOutputFolder(outputFolder)) {
    ++tally.failed;
    return jobs;
  }
  for (const fs::path input : options.inputs) {
    if (IsFolder(input)) {
      if (options.recursive) {
        TreeWalk(input, outputFolder, jobs, tally).Walk(input);
      } else {
        PrintError(input.string() + ": is a folder (use -r with --out-dir to convert the files in it)");
        ++tally.failed;
      }
    } else if (!outputFolder.empty()) {
      jobs.push_back({input, outputFolder / input.filename()});
    } else {
      jobs.push_back({input, options.outputFile});
    }
  }
  return jobs;
}

OutputGuard::OutputGuard(const std::vector<ConversionJob>& jobs) {
  for (const ConversionJob& job : jobs) {
    if (job.input.empty()) {
      if (const auto identity = StandardInputFileIdentity()) inputs_.emplace(*identity, "on standard input");
    } else if (const auto identity = IdentityOf(job.input)) {
      inputs_.emplace(*identity, job.input.string());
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
  if (const auto identity = IdentityOf(job.output)) outputs_.emplace(*identity, job.input.string());
}

}  // namespace v6conv
