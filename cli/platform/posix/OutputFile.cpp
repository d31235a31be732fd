#include "cli/OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "cli/Diagnostics.h"
#include "cli/Options.h"
#include "cli/platform/FileIdentity.h"
#include "cli/platform/FileSystem.h"
#include "cli/platform/TemporaryName.h"
#include "cli/platform/posix/StatIdentity.h"
#include "cli/platform/posix/TemporaryFiles.h"

namespace v6conv {
namespace {

namespace fs = std::filesystem;

static_assert(kMostJobs <= kMostTemporaryFiles, "every job in flight records its temporary file");


// The process's umask, read once before any thread starts: reading it means setting it for a
// moment, when a folder that another job makes would get the wrong mode.
const mode_t g_umask = [] {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}();

// The mode a new file gets from the process's umask, as the shell's redirection would give it.
mode_t NewFileMode() { return static_cast<mode_t>(0666 & ~g_umask); }

// The standard output or error descriptor that already writes to `file`, or -1.
int StandardStreamWritingTo(const struct stat& file) {
  for (const int descriptor : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat stream {};
    if (fstat(descriptor, &stream) == 0 && IdentityOf(stream) == IdentityOf(file)) return descriptor;
  }
  return -1;
}

// Gives the new file the replaced file's owner and group where the process may set them (root
// may; others may keep a group they belong to). Where the group cannot be kept, the new group's
// permissions fall back to what others had, so that it gains no access the old one lacked.
void KeepOwnerAndGroup(int descriptor, const struct stat& replaced, mode_t& mode) {
  if (fchown(descriptor, replaced.st_uid, replaced.st_gid) == 0) return;
  if (fchown(descriptor, static_cast<uid_t>(-1), replaced.st_gid) == 0) return;
  mode = static_cast<mode_t>((mode & ~070) | (mode & 070 & ((mode & 07) << 3)));
}

// Whether the rename that replaces `file` at `target` would be refused: in a sticky folder (such
// as /tmp) only the file's owner, the folder's owner and root may replace a file.
bool StickyFolderForbidsReplacing(const fs::path& target, const struct stat& file) {
  struct stat folder {};
  const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
  if (stat(parent.c_str(), &folder) != 0) return false;  // creating the temporary file reports it
  const uid_t user = geteuid();
  return (folder.st_mode & S_ISVTX) != 0 && user != 0 && file.st_uid != user && folder.st_uid != user;
}

// Whether the existing regular file `file` at `target` may be replaced: only where '>' could
// write it, so that a read-only file stays read-only, and only where the final rename will
// work, so that a run does not convert everything only to fail at the end.
bool MayReplace(const fs::path& target, const struct stat& file, std::string& error) {
  if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    if (errno != EACCES) {
      error = "cannot open: " + ErrnoText();
    } else if (file.st_uid != geteuid()) {
      error = "not replaced: the file belongs to another user and is not writable for this one";
    } else {
      error = "not replaced: the file is read-only (as '>' would, the command writes only a writable file)";
    }
    return false;
  }
  if (StickyFolderForbidsReplacing(target, file)) {
    error = "not replaced: the file belongs to another user, and its folder is sticky (only the file's owner, "
            "the folder's owner or root may replace it)";
    return false;
  }
  return true;
}

}  // namespace

struct OutputFile::Replaced {
  struct stat status;
};

struct OutputFile::Record {
  TemporaryFileRecord file;
};

OutputFile::OutputFile() = default;

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Create(const fs::path& path, std::string& error) {
  struct stat existing {};
  if (stat(path.c_str(), &existing) != 0) {
    if (errno != ENOENT) {
      error = "cannot open: " + ErrnoText();
      return false;
    }
    fs::path target;  // a new file, perhaps where a dangling link points
    return FollowLinks(path, target, error) && CreateTemporary(target, nullptr, error);
  }
  if (S_ISDIR(existing.st_mode)) {
    error = "is a folder";
    return false;
  }
  if (const int stream = StandardStreamWritingTo(existing); stream >= 0) {
    // -o /dev/stdout and the like: write on through the stream, which may append or may have
    // written before, instead of replacing the file under it.
    const int descriptor = dup(stream);
    file_ = descriptor >= 0 ? fdopen(descriptor, "wb") : nullptr;
    if (file_ == nullptr) {
      error = "cannot open: " + ErrnoText();
      if (descriptor >= 0) close(descriptor);
    }
    return file_ != nullptr;
  }
  if (!S_ISREG(existing.st_mode)) {
    // A device, a pipe or a terminal is written to directly: there is no file to replace.
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) error = "cannot open: " + ErrnoText();
    return file_ != nullptr;
  }
  fs::path target;
  if (!FollowLinks(path, target, error)) return false;
  // Through a link, the file found at its end must be the one just examined.
  struct stat atTarget {};
  if (target != path && (stat(target.c_str(), &atTarget) != 0 || IdentityOf(atTarget) != IdentityOf(existing))) {
    error = "cannot find the file that the link leads to";
    return false;
  }
  const Replaced replaced{existing};
  return MayReplace(target, existing, error) && CreateTemporary(target, &replaced, error);
}

// Opens a temporary file in `target`'s folder, to be renamed to `target` by Commit. `replaced`
// is the file it will replace, if any.
bool OutputFile::CreateTemporary(const fs::path& target, const Replaced* replaced, std::string& error) {
  std::string pattern = (target.parent_path() / kTemporaryPattern).string();
  int descriptor = -1;
  if (!record_) record_ = std::make_unique<Record>();
  {
    TemporaryFileRecord::Change change(record_->file);
    if (!change.Ok()) {
      error = "cannot create the output file: too many at once";
      return false;
    }
    descriptor = mkstemp(pattern.data());
    if (descriptor >= 0) change.Set(pattern);
  }
  if (descriptor < 0) {
    error = "cannot create the output file: " + ErrnoText();
    return false;
  }
  replacing_ = replaced != nullptr;
  path_ = target;
  temporaryPath_ = pattern;
  mode_t mode = NewFileMode();
  if (replaced != nullptr) {
    mode = replaced->status.st_mode & 0777;  // never setuid, setgid or sticky
    KeepOwnerAndGroup(descriptor, replaced->status, mode);
  }
  const auto fail = [&](const char* what) {
    error = what + ErrnoText();
    close(descriptor);
    Discard();
    return false;
  };
  if (fchmod(descriptor, mode) != 0) return fail("cannot set the output file's permissions: ");
  file_ = fdopen(descriptor, "wb");
  if (file_ == nullptr) return fail("cannot write the output file: ");
  return true;
}

bool OutputFile::Commit(std::string& error) {
  if (file_ == nullptr) return FlushStandardOutput(error);
  const bool written = std::fflush(file_) == 0 && (temporaryPath_.empty() || fsync(fileno(file_)) == 0);
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!written || !closed) {
    error = "cannot write: " + ErrnoText();
    Discard();
    return false;
  }
  if (temporaryPath_.empty()) return true;
  bool renamed = false;
  int renameError = 0;
  {
    TemporaryFileRecord::Change change(record_->file);
    // A file that appeared under the name while this one was written (another job's result) is
    // not replaced.
    renamed = replacing_ ? std::rename(temporaryPath_.c_str(), path_.c_str()) == 0
                         : RenameWithoutReplacing(temporaryPath_, path_);
    renameError = errno;
    if (!renamed) unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
    change.Clear();
  }
  if (!renamed) {
    errno = renameError;
    error = renameError == EEXIST ? std::string("not replaced: a file of this name appeared while it was converted")
                                  : "cannot rename the finished temporary file to this name: " + ErrnoText();
  }
  return renamed;
}

void OutputFile::RemoveTemporaryFileOnSignal() { RemoveTemporaryFilesOnSignal(); }

void OutputFile::RemoveTemporaryFilesNow() noexcept { v6conv::RemoveTemporaryFilesNow(); }

void OutputFile::Discard() noexcept {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (temporaryPath_.empty()) return;
  TemporaryFileRecord::Change change(record_->file);
  unlink(temporaryPath_.c_str());
  temporaryPath_.clear();
  change.Clear();
}

}  // namespace v6conv
