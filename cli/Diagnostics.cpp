#include "cli/Diagnostics.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace v6conv {
namespace {

constexpr std::string_view kClearLine = "\r\033[K";

bool g_quiet = false;
bool g_statusLineShown = false;
// Jobs that run at once print through one lock, each line in one write, so that lines never mix.
std::mutex g_standardErrorLock;

// Writes `text` to standard error in one piece, after clearing any status line; a status line
// always starts by clearing its line.
void Write(std::string_view text, bool statusLine) {
  std::string piece;
  if (g_statusLineShown || statusLine) piece = kClearLine;
  piece += text;
  std::fwrite(piece.data(), 1, piece.size(), stderr);
  std::fflush(stderr);
  g_statusLineShown = statusLine;
}

void PrintLine(std::string_view kind, std::string_view message) {
  std::string line = "v6conv: ";
  line.append(kind).append(message).append("\n");
  const std::lock_guard lock(g_standardErrorLock);
  Write(line, false);
}

}  // namespace

void PrintError(std::string_view message) { PrintLine("error: ", message); }

void PrintWarning(std::string_view message) {
  if (!g_quiet) PrintLine("warning: ", message);
}

void SetQuiet(bool quiet) { g_quiet = quiet; }

void ShowStatusLine(std::string_view text) {
  const std::lock_guard lock(g_standardErrorLock);
  Write(text, true);
}

void ClearStatusLine() {
  const std::lock_guard lock(g_standardErrorLock);
  if (g_statusLineShown) Write({}, false);
}

std::string ErrnoText() { return std::strerror(errno); }

std::string CodePointName(char32_t codePoint) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codePoint));
  return name;
}

std::string ByteName(unsigned byte) {
  char name[8];
  std::snprintf(name, sizeof name, "0x%02X", byte & 0xFF);
  return name;
}

}  // namespace v6conv
