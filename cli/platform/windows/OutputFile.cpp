#include "cli/OutputFile.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

#include "cli/Diagnostics.h"
#include "cli/platform/FileSystem.h"
#include "cli/platform/windows/Win32.h"

namespace v6conv {
namespace {

namespace fs = std::filesystem;

// The temporary files being written, for the console control handler. The handler takes the
// lock and never gives it back: once it has removed the files, no thread may put one in place.
std::mutex g_temporaryFilesLock;
std::vector<std::wstring> g_temporaryFiles;

void Forget(const std::wstring& temporary) {
  g_temporaryFiles.erase(std::remove(g_temporaryFiles.begin(), g_temporaryFiles.end(), temporary),
                         g_temporaryFiles.end());
}

// Runs on a thread of its own when Ctrl-C or Ctrl-Break is pressed, the console is closed, or the
// user logs off or the system shuts down; then ends the process as Windows' own handler does,
// with STATUS_CONTROL_C_EXIT (wine's own handler would end it with status 0).
BOOL WINAPI RemoveTemporaryFilesAndExit(DWORD) {
  g_temporaryFilesLock.lock();
  for (const std::wstring& temporary : g_temporaryFiles) DeleteFileW(temporary.c_str());
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

std::FILE* StreamOf(HANDLE handle) {
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* stream = _fdopen(descriptor, "wb");
  if (stream == nullptr) _close(descriptor);
  return stream;
}

// Why an existing file may not be replaced, as `copy` would refuse it; empty when it may. The
// file is opened as replacing it will need it, so that a file that another process holds open
// without sharing it (a sharing violation) or that this user may not change is refused before
// anything is converted.
std::string WhyNotReplaceable(const std::wstring& path, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return "not replaced: the file is read-only (attrib -r makes it writable)";
  }
  const HandleCloser file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.Valid()) return {};
  const DWORD failure = GetLastError();
  if (failure == ERROR_SHARING_VIOLATION || failure == ERROR_LOCK_VIOLATION) {
    return "not replaced: another process is using the file (" + SystemErrorText(failure) + ")";
  }
  if (failure == ERROR_ACCESS_DENIED) return "not replaced: " + SystemErrorText(failure);
  return "cannot open: " + SystemErrorText(failure);
}

}  // namespace

// The replaced file's attributes that a new file may be given (hidden, system, archive, not
// indexed), given to the temporary file from the start: ReplaceFileW carries them over itself,
// but not every implementation of it does (wine's does not).
struct OutputFile::Replaced {
  DWORD attributes;
};

// The control handler reads the list of temporary files kept above.
struct OutputFile::Record {};

OutputFile::OutputFile() = default;

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Create(const fs::path& path, std::string& error) {
  std::wstring target = ExtendedLengthPath(path);
  if (target.starts_with(L"\\\\.\\")) {
    // A device (NUL, CON, COM1): written to directly, there is no file to replace.
    const HANDLE device = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    file_ = device == INVALID_HANDLE_VALUE ? nullptr : StreamOf(device);
    if (file_ == nullptr) error = "cannot open: " + SystemErrorText(GetLastError());
    return file_ != nullptr;
  }
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD failure = GetLastError();
    if (failure != ERROR_FILE_NOT_FOUND && failure != ERROR_PATH_NOT_FOUND) {
      error = "cannot open: " + SystemErrorText(failure);
      return false;
    }
    return CreateTemporary(fs::path(target), nullptr, error);
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = "is a folder";
    return false;
  }
  // A symbolic link is followed as the shell's '>' follows it.
  fs::path followed;
  if (!FollowLinks(fs::path(target), followed, error)) return false;
  target = ExtendedLengthPath(followed);
  DWORD targetAttributes = GetFileAttributesW(target.c_str());
  if (targetAttributes == INVALID_FILE_ATTRIBUTES) targetAttributes = attributes;
  error = WhyNotReplaceable(target, targetAttributes);
  if (!error.empty()) return false;
  const Replaced replaced{targetAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                              FILE_ATTRIBUTE_NOT_CONTENT_INDEXED)};
  return CreateTemporary(fs::path(target), &replaced, error);
}

// Junctions and symbolic links below the output folder are refused, not followed: the folders on
// the way are made and looked at one by one.
bool OutputFile::CreateInFolder(const fs::path& folder, const fs::path& relative,
                                const std::optional<FileIdentity>& replaces, std::string& error) {
  fs::path reached = folder;
  for (const fs::path& name : relative) {
    reached /= name;
    const std::wstring extended = ExtendedLengthPath(reached);
    DWORD attributes = GetFileAttributesW(extended.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES && name != relative.filename()) {
      if (!CreateDirectoryW(extended.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        error = "cannot create the folder " + QuoteForMessage(reached) + ": " + SystemErrorText(GetLastError());
        return false;
      }
      attributes = GetFileAttributesW(extended.c_str());
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      error = "not written: " + QuoteForMessage(reached) +
              " is a link or junction (no link in the output folder is followed)";
      return false;
    }
  }
  const std::optional<FileFacts> existing = FactsOf(reached, false);
  if (existing && existing->regular && existing->identity != replaces) {
    error = "not replaced: this is not the file that was checked before the conversion began (it was replaced "
            "or made meanwhile)";
    return false;
  }
  return Create(reached, error);
}

// `target` is in extended-length form. The temporary file is opened with FILE_SHARE_DELETE, so
// that the control handler can remove it while it is being written.
bool OutputFile::CreateTemporary(const fs::path& target, const Replaced* replaced, std::string& error) {
  const DWORD attributes = replaced != nullptr && replaced->attributes != 0 ? replaced->attributes
                                                                            : FILE_ATTRIBUTE_NORMAL;
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD failure = ERROR_FILE_EXISTS;
  std::wstring temporary;
  {
    const std::lock_guard held(g_temporaryFilesLock);
    // Room for the record is made before the file exists: recording it then allocates nothing,
    // so that memory running out never leaves a file that the list does not hold.
    g_temporaryFiles.reserve(g_temporaryFiles.size() + 1);
    for (int attempt = 0; attempt < 100 && failure == ERROR_FILE_EXISTS; ++attempt) {
      temporary = (target.parent_path() / RandomTemporaryName()).native();
      handle = CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           attributes, nullptr);
      failure = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    }
    if (handle != INVALID_HANDLE_VALUE) {
      g_temporaryFiles.push_back(std::move(temporary));
      temporary = g_temporaryFiles.back();
    }
  }
  if (handle == INVALID_HANDLE_VALUE) {
    error = "cannot create the output file: " + SystemErrorText(failure);
    return false;
  }
  replacing_ = replaced != nullptr;
  path_ = target;
  temporaryPath_ = temporary;
  file_ = StreamOf(handle);
  if (file_ == nullptr) {
    error = "cannot write the output file: " + ErrnoText();
    Discard();
    return false;
  }
  return true;
}

bool OutputFile::Commit(std::string& error) {
  if (file_ == nullptr) return FlushStandardOutput(error);
  bool written = std::fflush(file_) == 0;
  std::string failure = written ? std::string() : ErrnoText();
  if (written && !temporaryPath_.empty() &&
      !FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file_))))) {
    written = false;
    failure = SystemErrorText(GetLastError());
  }
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!written || !closed) {
    error = "cannot write: " + (failure.empty() ? ErrnoText() : failure);
    Discard();
    return false;
  }
  if (temporaryPath_.empty()) return true;

  const std::lock_guard held(g_temporaryFilesLock);
  const std::wstring& target = path_.native();
  const std::wstring& temporary = temporaryPath_.native();
  // ReplaceFileW keeps the replaced file's attributes, security and creation time; a file
  // removed meanwhile is moved into place. A file that appeared under the name while this one was
  // written (another job's result) is not replaced.
  bool replaced = false;
  DWORD replaceFailure = ERROR_SUCCESS;
  if (replacing_) {
    replaced = ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                            REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr);
    replaceFailure = replaced ? ERROR_SUCCESS : GetLastError();
    if (!replaced && replaceFailure == ERROR_FILE_NOT_FOUND) {
      replaced = MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
      replaceFailure = replaced ? ERROR_SUCCESS : GetLastError();
    }
    if (!replaced) {
      error = "cannot put the finished temporary file in place of this file: " + SystemErrorText(replaceFailure);
    }
  } else {
    replaced = MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
    if (!replaced) {
      const DWORD moveFailure = GetLastError();
      error = moveFailure == ERROR_ALREADY_EXISTS || moveFailure == ERROR_FILE_EXISTS
                  ? std::string("not replaced: a file of this name appeared while it was converted")
                  : "cannot move the finished temporary file to this name: " + SystemErrorText(moveFailure);
    }
  }
  if (!replaced) DeleteFileW(temporary.c_str());
  Forget(temporary);
  temporaryPath_.clear();
  return replaced;
}

void OutputFile::RemoveTemporaryFileOnSignal() { SetConsoleCtrlHandler(RemoveTemporaryFilesAndExit, TRUE); }

// Called where memory has run out: no lock is taken, as the thread may hold it already.
void OutputFile::RemoveTemporaryFilesNow() noexcept {
  for (const std::wstring& temporary : g_temporaryFiles) DeleteFileW(temporary.c_str());
}

void OutputFile::Discard() noexcept {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (temporaryPath_.empty()) return;
  const std::lock_guard held(g_temporaryFilesLock);
  DeleteFileW(temporaryPath_.c_str());
  Forget(temporaryPath_.native());
  temporaryPath_.clear();
}

}  // namespace v6conv
