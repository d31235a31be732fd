#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "cli/TemporaryFiles.h"

namespace v6conv {

// Where one conversion writes: standard output, or a file that appears under its real name only
// when it is complete.
//
// A symbolic link is followed as the shell's '>' would follow it. A regular file is written to a
// temporary name in its folder (".v6conv-" and six letters or digits, within any name length
// limit) and renamed by Commit; until then, destruction or a handled signal removes the
// temporary file. A device, pipe or terminal, and the file that standard output or error already
// writes to (-o /dev/stdout), are written to directly. A replaced file keeps its permissions
// without setuid, setgid and sticky bits, and its owner and group where the process may set them;
// permissions that cannot be set fail the output. A file that '>' could not write (read-only, or
// another user's) is not replaced, nor one that the rename could not replace (another user's
// file in a sticky folder such as /tmp): Create refuses both, before anything is converted.
class OutputFile {
 public:
  OutputFile() = default;  // standard output
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Starts writing `path`. False, with `error` set, when it cannot be written.
  bool Create(const std::filesystem::path& path, std::string& error);

  // False, with `error` set, when the bytes cannot be written. Errors do not name the file.
  bool Write(std::string_view bytes, std::string& error);

  // Makes the output complete: flushes it and renames the temporary file to its real name.
  bool Commit(std::string& error);

  // Removes the temporary files of all outputs being written when a signal ends the process
  // (RemoveTemporaryFilesOnSignal). Call once.
  static void RemoveTemporaryFileOnSignal();

  // True for a name that Create gives its temporary files, such as one that a killed run left.
  static bool IsTemporaryName(std::string_view fileName);

 private:
  bool CreateTemporary(const std::filesystem::path& target, const struct stat* replaced, std::string& error);
  void Discard() noexcept;

  std::FILE* file_ = nullptr;  // null for standard output
  std::filesystem::path path_;
  std::filesystem::path temporaryPath_;
  TemporaryFileRecord record_;  // of temporaryPath_, for the signal handler
  bool replacing_ = false;      // a file of the name existed when the output began
};

}  // namespace v6conv
