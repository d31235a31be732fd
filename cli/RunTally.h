#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace v6conv {

// What became of the inputs of one run, for its summary line; counted by every job at once.
struct RunTally {
  std::atomic<std::uint64_t> converted = 0;
  std::atomic<std::uint64_t> failed = 0;   // inputs and folders that could not be converted or read
  std::atomic<std::uint64_t> skipped = 0;  // entries of a tree that are not converted, each with a warning
  std::atomic<std::uint64_t> bytes = 0;    // input bytes converted
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

}  // namespace v6conv
