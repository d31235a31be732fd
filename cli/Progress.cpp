#include "cli/Progress.h"

#include <unistd.h>

#include <cstdio>

namespace v6conv {
namespace {

constexpr std::uint64_t kLargeInput = 8 * 1024 * 1024;
constexpr int kBarWidth = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

Progress::Progress(std::string name, std::uint64_t totalBytes)
    : name_(std::move(name)), totalBytes_(totalBytes), enabled_(totalBytes >= kLargeInput && isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() { Finish(); }

void Progress::Finish() {
  if (enabled_ && lastPercent_ >= 0) std::fputs("\r\033[K", stderr);
  enabled_ = false;
}

void Progress::Update(std::uint64_t doneBytes) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (lastPercent_ >= 0 && now - lastDraw_ < kRedrawInterval) return;
  lastDraw_ = now;
  Draw(doneBytes);
}

void Progress::Draw(std::uint64_t doneBytes) {
  const int percent = static_cast<int>(100 * std::min(doneBytes, totalBytes_) / totalBytes_);
  if (percent == lastPercent_) return;
  lastPercent_ = percent;
  const int filled = percent * kBarWidth / 100;
  std::fprintf(stderr, "\r%s [%s%s] %3d%%", name_.c_str(), std::string(static_cast<std::size_t>(filled), '#').c_str(),
               std::string(static_cast<std::size_t>(kBarWidth - filled), ' ').c_str(), percent);
  std::fflush(stderr);
}

}  // namespace v6conv
