#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/platform/FileIdentity.h"

namespace v6conv {

// Where one conversion writes: standard output, or a file that appears under its real name only
// when it is complete. Each platform has its own implementation (cli/platform/*/OutputFile.cpp).
//
// POSIX:
// With -o, a symbolic link is followed as the shell's '>' would follow it; below --out-dir none
// is (CreateInFolder). A regular file is written to a
// temporary name in its folder (".v6conv-" and six letters or digits, within any name length
// limit), through a handle of that folder, and renamed by Commit through the same handle; until then, destruction or a handled signal removes the
// temporary file. A device, pipe or terminal, and the file that standard output or error already
// writes to (-o /dev/stdout), are written to directly. A replaced file keeps its permissions
// without setuid, setgid and sticky bits, its owner and group where the process may set them, and
// its access control list and user.* extended attributes; permissions or attributes that cannot
// be set fail the output. A file that '>' could not write (read-only, or
// another user's) is not replaced, nor one that the rename could not replace (another user's
// file in a sticky folder such as /tmp): Create refuses both, before anything is converted.
//
// Windows: a file is written to a temporary name in its folder, flushed to disk
// (FlushFileBuffers) and put in place of the destination by ReplaceFileW, which keeps the
// replaced file's attributes and security; a new file is moved into place with MoveFileExW
// (write-through). A read-only destination is refused, as `copy` refuses it, and so is one that
// another process holds open without sharing (a sharing violation) or that this user may not
// write; both before anything is converted. A device (NUL, CON) is written to directly.
class OutputFile {
 public:
  OutputFile();  // standard output
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Starts writing `path` (-o). False, with `error` set, when it cannot be written.
  bool Create(const std::filesystem::path& path, std::string& error);

  // Starts writing `relative` (names, no "..") below the output folder `folder` (--out-dir),
  // making the folders on the way. No symbolic link or junction below `folder` is followed: one on
  // the way or at the name is refused, so that the run writes only where it names. An existing
  // file is replaced only where it is `replaces`, the file that the output guard checked; where
  // none was checked, a file that has appeared is kept.
  bool CreateInFolder(const std::filesystem::path& folder, const std::filesystem::path& relative,
                      const std::optional<FileIdentity>& replaces, std::string& error);

  // False, with `error` set, when the bytes cannot be written. Errors do not name the file.
  bool Write(std::string_view bytes, std::string& error);

  // Makes the output complete: flushes it and renames the temporary file to its real name.
  bool Commit(std::string& error);

  // Removes the temporary files of all outputs being written when the process is interrupted,
  // then lets the interruption take its usual effect. POSIX: every signal whose default action
  // ends the process (all but SIGKILL and SIGSTOP, which cannot be caught); a signal that the
  // process inherited as ignored (nohup, a background job of a script) stays ignored. Windows: Ctrl-C, Ctrl-Break, closing the console, logoff and
  // shutdown. Call once.
  static void RemoveTemporaryFileOnSignal();

  // Removes the temporary files of all outputs being written, for a process that ends without
  // unwinding (memory ran out): neither allocates nor waits for long.
  static void RemoveTemporaryFilesNow() noexcept;

  // True for a name that Create gives its temporary files, such as one that a killed run left.
  static bool IsTemporaryName(std::string_view fileName);

 private:
  struct Replaced;  // what the platform keeps of the file that the output replaces
  // The platform's state of the file being written: where it records temporaryPath_ for the
  // handler of interruptions, and (POSIX) the handle of the folder it is written in.
  struct Record;
  // Opens the temporary file for `target`, which replaces `replaced` if any (POSIX: in the folder
  // whose handle the record holds).
  bool CreateTemporary(const std::filesystem::path& target, const Replaced* replaced, std::string& error);
  // Commit for standard output.
  static bool FlushStandardOutput(std::string& error);
  void Discard() noexcept;

  std::FILE* file_ = nullptr;  // null for standard output
  std::filesystem::path path_;
  std::filesystem::path temporaryPath_;
  std::unique_ptr<Record> record_;
  bool replacing_ = false;  // a file of the name existed when the output began
};

}  // namespace v6conv
