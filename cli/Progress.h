#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/ConversionJobs.h"

namespace v6conv {

// The progress of a whole run on standard error, on one line that is redrawn at most ten times
// a second: which file of how many, how much of it, the bytes converted so far and the rate.
// Draws nothing unless enabled; the line is cleared at destruction and before any error or
// warning.
class Progress {
 public:
  Progress(std::size_t fileCount, bool enabled);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Moves on to the next of the run's files, whether or not it can be opened.
  void NextFile();
  // The current file has been opened; `size` is 0 when unknown (a pipe).
  void StartFile(const std::string& name, std::uint64_t size);
  // Counts `bytes` more of the current file as converted.
  void Advance(std::uint64_t bytes);

 private:
  void Draw(bool evenIfRecent);

  bool enabled_;
  std::size_t fileCount_;
  std::size_t fileNumber_ = 0;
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

}  // namespace v6conv
