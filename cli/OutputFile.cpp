#include "cli/OutputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <climits>

#include "cli/Diagnostics.h"

namespace v6conv {
namespace {

// The temporary file being written, for the signal handler; empty when there is none.
char g_temporaryPath[PATH_MAX] = {};

void SetTemporaryPath(const std::filesystem::path& path) {
  const std::string& native = path.native();
  const std::size_t length = native.size() < PATH_MAX ? native.size() : 0;
  std::memcpy(g_temporaryPath, native.data(), length);
  g_temporaryPath[length] = '\0';
}

extern "C" void RemoveTemporaryFileAndExit(int signalNumber) {
  if (g_temporaryPath[0] != '\0') unlink(g_temporaryPath);
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

// The mode a new file gets from the process's umask, as the shell's redirection would give it.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Create(const std::filesystem::path& path, std::string& error) {
  path_ = path;
  struct stat existing {};
  const bool exists = stat(path.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    error = "is a folder";
    return false;
  }
  if (exists && !S_ISREG(existing.st_mode)) {
    // A device or a pipe is written to directly: there is no file to replace.
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) error = "cannot open: " + ErrnoText();
    return file_ != nullptr;
  }
  // A hidden name in the same folder, so that the rename stays within one file system.
  std::string name(".");
  name += path.filename().string();
  name += ".v6conv-XXXXXX";
  std::string pattern = (path.parent_path() / name).string();
  const int descriptor = mkstemp(pattern.data());
  if (descriptor < 0) {
    error = "cannot create the output file: " + ErrnoText();
    return false;
  }
  temporaryPath_ = pattern;
  SetTemporaryPath(temporaryPath_);
  fchmod(descriptor, exists ? existing.st_mode & 07777 : NewFileMode());
  file_ = fdopen(descriptor, "wb");
  if (file_ == nullptr) {
    error = "cannot write the output file: " + ErrnoText();
    close(descriptor);
    Discard();
    return false;
  }
  return true;
}

bool OutputFile::Write(std::string_view bytes, std::string& error) {
  std::FILE* stream = file_ != nullptr ? file_ : stdout;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size()) return true;
  error = "cannot write: " + ErrnoText();
  return false;
}

bool OutputFile::Commit(std::string& error) {
  if (file_ == nullptr) {
    if (std::fflush(stdout) == 0) return true;
    error = "cannot write: " + ErrnoText();
    return false;
  }
  const bool written = std::fflush(file_) == 0 && (temporaryPath_.empty() || fsync(fileno(file_)) == 0);
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!written || !closed) {
    error = "cannot write: " + ErrnoText();
    Discard();
    return false;
  }
  if (!temporaryPath_.empty() && std::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
    error = "cannot rename the finished temporary file to this name: " + ErrnoText();
    Discard();
    return false;
  }
  temporaryPath_.clear();
  SetTemporaryPath(temporaryPath_);
  return true;
}

void OutputFile::RemoveTemporaryFileOnSignal() {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) std::signal(signalNumber, RemoveTemporaryFileAndExit);
}

void OutputFile::Discard() noexcept {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!temporaryPath_.empty()) unlink(temporaryPath_.c_str());
  temporaryPath_.clear();
  SetTemporaryPath(temporaryPath_);
}

}  // namespace v6conv
