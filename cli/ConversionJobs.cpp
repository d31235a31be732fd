#include "cli/ConversionJobs.h"

#include <sys/stat.h>

#include <optional>
#include <system_error>

#include "cli/Diagnostics.h"

namespace v6conv {
namespace {

namespace fs = std::filesystem;

std::optional<std::pair<dev_t, ino_t>> IdentityOf(const fs::path& path) {
  struct stat status {};
  if (path.empty() || stat(path.c_str(), &status) != 0) return std::nullopt;
  return std::pair{status.st_dev, status.st_ino};
}

bool IsFolder(const fs::path& path) {
  std::error_code ignored;
  return fs::is_directory(path, ignored);
}

// Adds a job for every file under `folder`, mirrored under `outputFolder`. An output folder
// inside `folder` is left out, so that a second run does not convert the first one's results.
bool AddFolder(const fs::path& folder, const fs::path& outputFolder, std::vector<ConversionJob>& jobs) {
  std::error_code error;
  fs::recursive_directory_iterator entry(folder, error);
  for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    std::error_code typeError;
    if (entry->is_directory(typeError)) {
      if (fs::equivalent(entry->path(), outputFolder, typeError)) entry.disable_recursion_pending();
      continue;
    }
    jobs.push_back({entry->path(), outputFolder / entry->path().lexically_relative(folder)});
  }
  if (!error) return true;
  PrintError(folder.string() + ": cannot read the folder: " + error.message());
  return false;
}

}  // namespace

std::vector<ConversionJob> PlanJobs(const Options& options, bool& failed) {
  std::vector<ConversionJob> jobs;
  if (options.inputs.empty()) {
    jobs.push_back({{}, options.outputFile});
    return jobs;
  }
  const fs::path outputFolder = options.outputFolder;
  if (!outputFolder.empty() && !IsFolder(outputFolder)) {
    PrintError(outputFolder.string() + ": the output folder does not exist");
    failed = true;
    return jobs;
  }
  for (const fs::path input : options.inputs) {
    if (IsFolder(input)) {
      if (!options.recursive) {
        PrintError(input.string() + ": is a folder (use -r with --out-dir to convert the files in it)");
        failed = true;
      } else if (!AddFolder(input, outputFolder, jobs)) {
        failed = true;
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
    if (const auto identity = IdentityOf(job.input)) inputs_.emplace(*identity, job.input);
  }
}

bool OutputGuard::MayWrite(const ConversionJob& job, std::string& problem) const {
  const auto identity = IdentityOf(job.output);
  if (!identity) return true;  // standard output, or a file that does not exist yet
  if (const auto input = inputs_.find(*identity); input != inputs_.end()) {
    problem = "the output would overwrite the input " + input->second.string();
    return false;
  }
  if (const auto output = outputs_.find(*identity); output != outputs_.end()) {
    problem = "the output would overwrite the result of " + output->second.string();
    return false;
  }
  return true;
}

void OutputGuard::Written(const ConversionJob& job) {
  if (const auto identity = IdentityOf(job.output)) outputs_.emplace(*identity, job.input);
}

}  // namespace v6conv
