#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "cli/Options.h"
#include "cli/RunTally.h"

namespace v6conv {

// The progress of a whole run on standard error, on one line that is redrawn at most ten times
// a second: which file of how many (a count that a walk still going on leaves open), how much of
// it or how many files are being converted at once, the bytes converted so far and the rate.
// Draws nothing unless enabled; the line is cleared at destruction and before any error or
// warning. Jobs that run at once report to it together; files are known by their numbers.
class Progress {
 public:
  // `fileCount`: the run's number of files, when known before the first starts.
  Progress(std::optional<std::size_t> fileCount, bool enabled);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // A walk found a file; all of them.
  void Found();
  void AllFound();
  // File `number` starts, whether or not it can be opened; it has been opened (`size` 0 when
  // unknown, a pipe); `bytes` more of it are converted; it has ended.
  void Begin(std::uint64_t number);
  void Opened(std::uint64_t number, const std::string& name, std::uint64_t size);
  void Advance(std::uint64_t number, std::uint64_t bytes);
  void End(std::uint64_t number);

 private:
  void Draw(bool evenIfRecent);

  const bool enabled_;
  std::mutex mutex_;
  std::optional<std::size_t> fileCount_;
  std::size_t found_ = 0;
  std::size_t inFlight_ = 0;
  // The file begun last, which the line names.
  std::uint64_t fileNumber_ = 0;
  bool fileEnded_ = false;
  std::string name_;
  std::uint64_t fileSize_ = 0;
  std::uint64_t fileBytes_ = 0;
  std::uint64_t runBytes_ = 0;
  std::size_t width_;  // of the terminal, in characters
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastDraw_{};
};

// "12.3 MiB", "512 bytes".
std::string ByteCount(std::uint64_t bytes);

// The line that ends a run: files converted, failed and skipped, bytes, time and rate.
std::string SummaryLine(const RunTally& tally, std::chrono::steady_clock::duration elapsed);

// Progress is drawn where --progress asks for it, or by default where standard error is a
// terminal (unless -q) that converted text does not go to as well.
bool ShowsProgress(const Options& options, bool toStandardOutput);

// The summary ends a run over several inputs on a terminal (unless -q), and every run with
// --verbose.
bool ShowsSummary(const Options& options, const RunTally& tally);

}  // namespace v6conv
