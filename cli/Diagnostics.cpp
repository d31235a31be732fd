#include "cli/Diagnostics.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace v6conv {
namespace {

bool g_quiet = false;
bool g_statusLineShown = false;

}  // namespace

void PrintError(std::string_view message) {
  ClearStatusLine();
  std::cerr << "v6conv: error: " << message << '\n';
}

void PrintWarning(std::string_view message) {
  if (g_quiet) return;
  ClearStatusLine();
  std::cerr << "v6conv: warning: " << message << '\n';
}

void SetQuiet(bool quiet) { g_quiet = quiet; }

void ShowStatusLine(std::string_view text) {
  std::cerr << "\r\033[K" << text << std::flush;
  g_statusLineShown = true;
}

void ClearStatusLine() {
  if (g_statusLineShown) std::cerr << "\r\033[K" << std::flush;
  g_statusLineShown = false;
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
