#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

namespace v6conv {

// A progress bar on standard error for one large input; it draws nothing unless standard error
// is a terminal and the input's size is known and large.
class Progress {
 public:
  Progress(std::string name, std::uint64_t totalBytes);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void Update(std::uint64_t doneBytes);
  // Clears the bar's line, so that a message can follow; also done at destruction.
  void Finish();

 private:
  void Draw(std::uint64_t doneBytes);

  std::string name_;
  std::uint64_t totalBytes_;
  bool enabled_;
  int lastPercent_ = -1;
  std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace v6conv
