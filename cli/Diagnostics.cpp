#include "cli/Diagnostics.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace v6conv {

void PrintError(std::string_view message) { std::cerr << "v6conv: error: " << message << '\n'; }

void PrintWarning(std::string_view message) { std::cerr << "v6conv: warning: " << message << '\n'; }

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
