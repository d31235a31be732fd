#include "cli/Progress.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "cli/Diagnostics.h"
#include "cli/platform/Console.h"

namespace v6conv {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr std::size_t kDefaultWidth = 80;

// Progress and the summary are shown by default where standard error is a terminal, unless -q.
bool TalksOnTerminal(const Options& options) { return !options.quiet && IsTerminal(StandardStream::Error); }

// The number of characters in UTF-8 text (its bytes that start a character).
std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  for (const char byte : text) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return count;
}

// `text` without as many leading characters as needed to fit `width`, marked with "...".
std::string Tail(std::string_view text, std::size_t width) {
  if (CharacterCount(text) <= width) return std::string(text);
  if (width <= 3) return std::string(width, '.');
  std::size_t start = 0;
  for (std::size_t excess = CharacterCount(text) - (width - 3); excess > 0; --excess) {
    do ++start;
    while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80);
  }
  return "..." + std::string(text.substr(start));
}

double Seconds(std::chrono::steady_clock::duration elapsed) {
  return std::chrono::duration<double>(elapsed).count();
}

std::string Rate(std::uint64_t bytes, std::chrono::steady_clock::duration elapsed) {
  const double seconds = Seconds(elapsed);
  return seconds > 0 ? ByteCount(static_cast<std::uint64_t>(static_cast<double>(bytes) / seconds)) + "/s" : "";
}

}  // namespace

Progress::Progress(std::optional<std::size_t> fileCount, bool enabled)
    : enabled_(enabled), fileCount_(fileCount),
      width_(enabled && TerminalWidth() > 0 ? TerminalWidth() : kDefaultWidth) {}

Progress::~Progress() {
  if (enabled_) ClearStatusLine();
}

void Progress::Found() {
  if (!enabled_) return;
  const std::lock_guard lock(mutex_);
  ++found_;
}

void Progress::AllFound() {
  if (!enabled_) return;
  const std::lock_guard lock(mutex_);
  if (!fileCount_) fileCount_ = found_;
}

void Progress::Begin(std::uint64_t number) {
  if (!enabled_) return;
  const std::lock_guard lock(mutex_);
  ++inFlight_;
  fileNumber_ = number;
  fileEnded_ = false;
  name_.clear();
  fileSize_ = 0;
  fileBytes_ = 0;
}

void Progress::Opened(std::uint64_t number, const std::string& name, std::uint64_t size) {
  if (!enabled_) return;
  const std::lock_guard lock(mutex_);
  if (number != fileNumber_) return;
  name_ = name;
  fileSize_ = size;
  Draw(lastDraw_ == std::chrono::steady_clock::time_point{});  // at once the first time
}

void Progress::Advance(std::uint64_t number, std::uint64_t bytes) {
  if (!enabled_) return;
  const std::lock_guard lock(mutex_);
  runBytes_ += bytes;
  if (number == fileNumber_) fileBytes_ += bytes;
  Draw(false);
}

void Progress::End(std::uint64_t number) {
  if (!enabled_) return;
  const std::lock_guard lock(mutex_);
  --inFlight_;
  fileEnded_ = fileEnded_ || number == fileNumber_;
}

void Progress::Draw(bool evenIfRecent) {
  const auto now = std::chrono::steady_clock::now();
  if (!evenIfRecent && now - lastDraw_ < kRedrawInterval) return;
  lastDraw_ = now;
  std::string line = "file " + std::to_string(fileNumber_);
  if (fileCount_) line += " of " + std::to_string(*fileCount_);
  if (inFlight_ > 1) {
    line += " (" + std::to_string(inFlight_) + " at once)";
  } else if (fileSize_ > 0 && !fileEnded_) {
    line += " (" + std::to_string(100 * std::min(fileBytes_, fileSize_) / fileSize_) + "%)";
  }
  line += ", " + ByteCount(runBytes_);
  if (now - start_ >= kRedrawInterval) line += ", " + Rate(runBytes_, now - start_);
  line += ": ";
  // One character short of the width, so that the terminal does not wrap the line.
  const std::size_t room = width_ - 1 > line.size() ? width_ - 1 - line.size() : 0;
  ShowStatusLine(line + Tail(name_, room));
}

std::string ByteCount(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

std::string SummaryLine(const RunTally& tally, std::chrono::steady_clock::duration elapsed) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f s", Seconds(elapsed));
  std::string line = "files: " + std::to_string(tally.converted) + " converted, " + std::to_string(tally.failed) +
                     " failed, " + std::to_string(tally.skipped) + " skipped; " + ByteCount(tally.bytes) + " in " +
                     seconds;
  if (const std::string rate = Rate(tally.bytes, elapsed); !rate.empty()) line += " (" + rate + ")";
  return line;
}

bool ShowsProgress(const Options& options, bool toStandardOutput) {
  if (options.progress) return *options.progress;
  return TalksOnTerminal(options) && !(toStandardOutput && IsTerminal(StandardStream::Output));
}

bool ShowsSummary(const Options& options, const RunTally& tally) {
  if (options.verbose) return true;
  return TalksOnTerminal(options) && tally.converted + tally.failed + tally.skipped > 1;
}

}  // namespace v6conv
