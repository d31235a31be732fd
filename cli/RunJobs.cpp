#include "cli/RunJobs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "cli/ChunkConverters.h"
#include "cli/ConversionJob.h"
#include "cli/Diagnostics.h"
#include "cli/FindJobs.h"
#include "cli/JobPool.h"
#include "cli/OutputFile.h"
#include "cli/OutputGuard.h"
#include "cli/PathText.h"
#include "cli/Progress.h"
#include "cli/Stream.h"
#include "cli/platform/Console.h"
#include "cli/platform/FileSystem.h"

namespace v6conv {
namespace {

namespace fs = std::filesystem;

using Velmo::Version6::Version6ToWideCharConverter;

using FileCloser = int (*)(std::FILE*);

// Makes the output folder and its parents where they do not exist, as `mkdir -p` would. False,
// after an error message, when it cannot be made. Nothing to do without --out-dir.
bool MakeOutputFolder(const Options& options) {
  const fs::path folder = PathFromUtf8(options.outputFolder);
  std::string error;
  if (folder.empty() || MakeFolders(folder, error)) return true;
  PrintError(QuoteForMessage(folder) + ": cannot create the output folder: " + error);
  return false;
}

// `standardOutputStarted` keeps a byte-order mark from being repeated when several inputs go to
// standard output.
bool RunJob(const Version6ToWideCharConverter& converter, const Options& options, const ConversionJob& job,
            bool& standardOutputStarted, Progress& progress, RunTally& tally) {
  const std::string inputName = job.input.empty() ? std::string("standard input") : QuoteForMessage(job.input);
  const std::string outputName = job.output.empty() ? std::string("standard output") : QuoteForMessage(job.output);

  std::unique_ptr<std::FILE, FileCloser> openedInput(nullptr, std::fclose);
  std::FILE* input = stdin;
  if (!job.input.empty()) {
    std::string error;
    openedInput.reset(OpenInput(job.input, job.foundInTree, error));
    if (!openedInput) {
      PrintError(inputName + ": " + error);
      return false;
    }
    input = openedInput.get();
  }

  OutputFile output;
  std::string error;
  if (!job.output.empty()) {
    const bool created = options.outputFolder.empty()
                             ? output.Create(job.output, error)
                             : output.CreateInFolder(PathFromUtf8(options.outputFolder), job.outputInFolder,
                                                     job.replaces, error);
    if (!created) {
      PrintError(outputName + ": " + error);
      return false;
    }
  }

  const bool byteOrderMark = options.byteOrderMark && (!job.output.empty() || !standardOutputStarted);
  const std::unique_ptr<ChunkConverter> chunkConverter = MakeChunkConverter(converter, options, byteOrderMark);
  if (job.output.empty()) standardOutputStarted = true;
  if (!Stream(input, job.number, inputName, *chunkConverter, output, outputName, progress, tally)) return false;
  chunkConverter->ReportWarnings(inputName);
  return true;
}

// The run's number of files where no walk has to find them: each input that is not a folder.
std::optional<std::size_t> FileCountBeforeWalking(const Options& options) {
  if (options.inputs.empty()) return 1;
  std::size_t count = 0;
  for (const std::string& input : options.inputs) {
    if (!input.empty() && IsFolder(PathFromUtf8(input))) {
      if (options.recursive) return std::nullopt;
    } else {
      ++count;
    }
  }
  return count;
}

// Finds the run's jobs and runs them, `threads` at once.
void RunAll(const Version6ToWideCharConverter& converter, const Options& options, OutputGuard& guard,
            unsigned threads, Progress& progress, RunTally& tally) {
  bool standardOutputStarted = false;  // used by one thread: standard output takes one job at a time
  JobPool pool(threads, [&](const ConversionJob& job) {
    progress.Begin(job.number);
    const bool written = RunJob(converter, options, job, standardOutputStarted, progress, tally);
    progress.End(job.number);
    guard.Done(job, written);
    ++(written ? tally.converted : tally.failed);
  });
  // Outputs are checked in the order of the jobs, before they run at once: of two jobs with one
  // output, the first writes it.
  FindJobs(options, guard, tally, [&](ConversionJob&& job) {
    progress.Found();
    std::string problem;
    if (guard.MayWrite(job, problem)) {
      pool.Submit(std::move(job));
    } else {
      PrintError(QuoteForMessage(job.output) + ": " + problem);
      ++tally.failed;
    }
  });
  progress.AllFound();
  pool.Finish();
}

}  // namespace

bool RunJobs(const Version6ToWideCharConverter& converter, const Options& options, RunTally& tally) {
  const bool toStandardOutput = options.outputFile.empty() && options.outputFolder.empty();
  SetStandardOutputText(options.action == Action::Reverse             ? StandardOutputText::CodePageBytes
                        : options.encoding == OutputEncoding::Utf16LE ? StandardOutputText::Utf16LE
                        : options.encoding == OutputEncoding::Utf16BE ? StandardOutputText::Utf16BE
                                                                      : StandardOutputText::Utf8);
  if (MakeOutputFolder(options)) {
    OutputGuard guard(options);
    std::string problem;
    if (toStandardOutput && !guard.MayWriteStandardOutput(problem)) {
      PrintError(problem);
      ++tally.failed;
    } else {
      // Standard output takes one result after the other; files under --out-dir are written at once.
      const std::optional<std::size_t> fileCount = FileCountBeforeWalking(options);
      unsigned threads = options.outputFolder.empty() ? 1 : options.jobs;
      if (fileCount) threads = static_cast<unsigned>(std::clamp<std::size_t>(*fileCount, 1, threads));
      std::uint64_t openFileLimit = 0;
      if (const unsigned fitting = JobsWithinOpenFileLimit(threads, openFileLimit); fitting < threads) {
        PrintWarning("-j " + std::to_string(threads) + ": only " + std::to_string(fitting) +
                     " file(s) at once fit in the limit of " + std::to_string(openFileLimit) +
                     " open files (ulimit -n)");
        threads = fitting;
      }
      Progress progress(fileCount, ShowsProgress(options, toStandardOutput));
      RunAll(converter, options, guard, threads, progress, tally);
    }
  } else {
    ++tally.failed;
  }
  if (ShowsSummary(options, tally)) {
    std::cerr << "v6conv: " + SummaryLine(tally, std::chrono::steady_clock::now() - tally.started) + "\n";
  }
  return tally.failed == 0;
}

}  // namespace v6conv
