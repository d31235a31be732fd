// The parts of OutputFile that every platform shares; the rest is in cli/platform/*/OutputFile.cpp.
#include "cli/OutputFile.h"

#include <cctype>

#include "cli/Diagnostics.h"
#include "cli/platform/Console.h"
#include "cli/platform/TemporaryName.h"

namespace v6conv {

bool OutputFile::Write(std::string_view bytes, std::string& error) {
  const bool written = file_ != nullptr ? std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size()
                                        : WriteStandardOutput(bytes);
  if (written) return true;
  error = "cannot write: " + ErrnoText();
  return false;
}

bool OutputFile::FlushStandardOutput(std::string& error) {
  if (std::fflush(stdout) == 0) return true;
  error = "cannot write: " + ErrnoText();
  return false;
}

bool OutputFile::IsTemporaryName(std::string_view fileName) {
  if (fileName.size() != kTemporaryPattern.size() || !fileName.starts_with(kTemporaryPrefix)) return false;
  for (const char c : fileName.substr(kTemporaryPrefix.size())) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace v6conv
