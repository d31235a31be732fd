#include "cli/OutputFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>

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

#ifdef O_PATH
constexpr int kFolderOpenFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;  // needs no read permission
#else
constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// The letters and digits of temporary names.
constexpr std::string_view kNameCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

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
// permissions fall back to what others had, so that it gains no access the old one lacked. False
// when the group is not kept.
bool KeepOwnerAndGroup(int descriptor, const struct stat& replaced, mode_t& mode) {
  if (fchown(descriptor, replaced.st_uid, replaced.st_gid) == 0) return true;
  if (fchown(descriptor, static_cast<uid_t>(-1), replaced.st_gid) == 0) return true;
  mode = static_cast<mode_t>((mode & ~070) | (mode & 070 & ((mode & 07) << 3)));
  return false;
}

constexpr std::string_view kAccessControlList = "system.posix_acl_access";

// Gives the new file the replaced file's access control list and user.* attributes, as
// `cp --preserve=all` keeps them; the others belong to the system (security labels, file
// capabilities) and are not carried over. An access control list is not given to a file whose
// group differs from the replaced file's: its group entry would grant the new group the old
// one's access. False, with `error` set, where one cannot be kept.
bool KeepExtendedAttributes(const std::string& replaced, int descriptor, bool groupKept, std::string& error) {
  const auto fail = [&](const std::string& what) {
    error = what + ErrnoText();
    return false;
  };
  std::string names;
  for (;;) {
    const ssize_t size = llistxattr(replaced.c_str(), nullptr, 0);
    if (size < 0 && (errno == ENOTSUP || errno == ENOSYS)) return true;  // the file system keeps none
    if (size < 0) return fail("cannot read the replaced file's extended attributes: ");
    names.resize(static_cast<std::size_t>(size));
    const ssize_t listed = llistxattr(replaced.c_str(), names.data(), names.size());
    if (listed >= 0) {
      names.resize(static_cast<std::size_t>(listed));
      break;
    }
    if (errno != ERANGE) return fail("cannot read the replaced file's extended attributes: ");
  }
  std::string value;
  for (std::size_t start = 0; start < names.size(); start = names.find('\0', start) + 1) {
    const std::string name = names.c_str() + start;
    if (!name.starts_with("user.") && name != kAccessControlList) continue;
    if (name == kAccessControlList && !groupKept) {
      error = "cannot keep the replaced file's access control list: its group cannot be kept";
      return false;
    }
    const std::string what = "cannot keep the replaced file's extended attribute " + name + ": ";
    ssize_t size = lgetxattr(replaced.c_str(), name.c_str(), nullptr, 0);
    value.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    if (size >= 0) size = lgetxattr(replaced.c_str(), name.c_str(), value.data(), value.size());
    if (size < 0 || fsetxattr(descriptor, name.c_str(), value.data(), static_cast<std::size_t>(size), 0) != 0) {
      return fail(what);
    }
  }
  return true;
}

// Renames `from` to `to` in `folder` unless `to` exists, atomically where the file system can;
// errno on failure (EEXIST when `to` exists).
bool RenameWithoutReplacing(int folder, const char* from, const char* to) {
  if (renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without RENAME_NOREPLACE (NFS): a hard link fails where the name exists.
  if (linkat(folder, from, folder, to, 0) == 0) {
    unlinkat(folder, from, 0);
    return true;
  }
  if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  // Nor hard links (FAT): renamed where the name is still free, as the shell would.
  struct stat existing {};
  if (fstatat(folder, to, &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return renameat(folder, from, folder, to) == 0;
}

// Opens each folder of `relative` below the open folder `folder`, making those that are missing;
// a symbolic link on the way is refused, not followed. -1, with `error` set, on failure.
int OpenFoldersBelow(int folder, const fs::path& top, const fs::path& relative, std::string& error) {
  int current = dup(folder);
  fs::path reached = top;
  for (const fs::path& name : relative) {
    if (current < 0) break;
    reached /= name;
    int next = openat(current, name.c_str(), kFolderOpenFlags | O_NOFOLLOW);
    if (next < 0 && errno == ENOENT && (mkdirat(current, name.c_str(), 0777) == 0 || errno == EEXIST)) {
      next = openat(current, name.c_str(), kFolderOpenFlags | O_NOFOLLOW);
    }
    const int failure = errno;
    struct stat entry {};
    const bool link = next < 0 && fstatat(current, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISLNK(entry.st_mode);
    close(current);
    current = next;
    if (current >= 0) continue;
    errno = failure;
    error = link ? "not written: " + QuoteForMessage(reached) +
                       " is a symbolic link (no link in the output folder is followed)"
                 : "cannot create the folder " + QuoteForMessage(reached) + ": " + ErrnoText();
    return -1;
  }
  if (current < 0 && error.empty()) error = "cannot open the output folder: " + ErrnoText();
  return current;
}


// Whether the rename that replaces `file` in `folder` would be refused: in a sticky folder (such
// as /tmp) only the file's owner, the folder's owner and root may replace a file.
bool StickyFolderForbidsReplacing(int folder, const struct stat& file) {
  struct stat status {};
  if (fstat(folder, &status) != 0) return false;  // creating the temporary file reports it
  const uid_t user = geteuid();
  return (status.st_mode & S_ISVTX) != 0 && user != 0 && file.st_uid != user && status.st_uid != user;
}

// Whether the existing regular file `file`, `name` in `folder`, may be replaced: only where '>'
// could write it, so that a read-only file stays read-only, and only where the final rename will
// work, so that a run does not convert everything only to fail at the end.
bool MayReplace(int folder, const fs::path& name, const struct stat& file, std::string& error) {
  if (faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0) {
    if (errno != EACCES) {
      error = "cannot open: " + ErrnoText();
    } else if (file.st_uid != geteuid()) {
      error = "not replaced: the file belongs to another user and is not writable for this one";
    } else {
      error = "not replaced: the file is read-only (as '>' would, the command writes only a writable file)";
    }
    return false;
  }
  if (StickyFolderForbidsReplacing(folder, file)) {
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
  int folder = -1;  // the handle of the output's folder, through which it is made and renamed

  ~Record() { CloseFolder(); }
  void CloseFolder() {
    if (folder >= 0) close(folder);
    folder = -1;
  }
};

OutputFile::OutputFile() = default;

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Create(const fs::path& path, std::string& error) {
  struct stat existing {};
  const auto openFolderOf = [&](const fs::path& target) {
    if (!record_) record_ = std::make_unique<Record>();
    record_->CloseFolder();
    record_->folder = open(target.has_parent_path() ? target.parent_path().c_str() : ".", kFolderOpenFlags);
    if (record_->folder < 0) error = "cannot create the output file: " + ErrnoText();
    return record_->folder >= 0;
  };
  if (stat(path.c_str(), &existing) != 0) {
    if (errno != ENOENT) {
      error = "cannot open: " + ErrnoText();
      return false;
    }
    fs::path target;  // a new file, perhaps where a dangling link points
    return FollowLinks(path, target, error) && openFolderOf(target) && CreateTemporary(target, nullptr, error);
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
  return openFolderOf(target) && MayReplace(record_->folder, target.filename(), existing, error) &&
         CreateTemporary(target, &replaced, error);
}

bool OutputFile::CreateInFolder(const fs::path& folder, const fs::path& relative,
                                const std::optional<FileIdentity>& replaces, std::string& error) {
  if (!record_) record_ = std::make_unique<Record>();
  record_->CloseFolder();
  const int top = open(folder.c_str(), kFolderOpenFlags);  // named by the user: followed
  if (top < 0) {
    error = "cannot open the output folder: " + ErrnoText();
    return false;
  }
  record_->folder = OpenFoldersBelow(top, folder, relative.parent_path(), error);
  close(top);
  if (record_->folder < 0) return false;
  const fs::path target = folder / relative;
  const fs::path name = relative.filename();
  struct stat existing {};
  if (fstatat(record_->folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) {
      error = "cannot open: " + ErrnoText();
      return false;
    }
    return CreateTemporary(target, nullptr, error);  // a file checked and gone since is not missed
  }
  if (S_ISLNK(existing.st_mode)) {
    error = "not replaced: a symbolic link (no link in the output folder is followed)";
    return false;
  }
  if (S_ISDIR(existing.st_mode)) {
    error = "is a folder";
    return false;
  }
  if (IdentityOf(existing) != replaces) {
    error = "not replaced: this is not the file that was checked before the conversion began (it was replaced "
            "or made meanwhile)";
    return false;
  }
  if (!S_ISREG(existing.st_mode)) {
    // A device or a pipe is written to directly: there is no file to replace.
    const int descriptor = openat(record_->folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    file_ = descriptor >= 0 ? fdopen(descriptor, "wb") : nullptr;
    if (file_ == nullptr) {
      error = "cannot open: " + ErrnoText();
      if (descriptor >= 0) close(descriptor);
    }
    return file_ != nullptr;
  }
  const Replaced replaced{existing};
  return MayReplace(record_->folder, name, existing, error) && CreateTemporary(target, &replaced, error);
}

// Opens a temporary file beside `target` in the record's folder, to be renamed to `target` by
// Commit. `replaced` is the file it will replace, if any.
bool OutputFile::CreateTemporary(const fs::path& target, const Replaced* replaced, std::string& error) {
  // The name's last six characters are drawn inside the Change, which may not allocate.
  std::string pattern = (target.parent_path() / kTemporaryPattern).string();
  const std::size_t nameStart = pattern.size() - kTemporaryPattern.size();
  int descriptor = -1;
  {
    TemporaryFileRecord::Change change(record_->file);
    if (!change.Ok()) {
      error = "cannot create the output file: too many at once";
      return false;
    }
    errno = EEXIST;
    for (int attempt = 0; attempt < 100 && descriptor < 0 && errno == EEXIST; ++attempt) {
      unsigned char drawn[6] = {};
      if (getrandom(drawn, sizeof drawn, 0) != static_cast<ssize_t>(sizeof drawn)) break;
      for (std::size_t i = 0; i < sizeof drawn; ++i) {
        pattern[pattern.size() - sizeof drawn + i] = kNameCharacters[drawn[i] % kNameCharacters.size()];
      }
      descriptor = openat(record_->folder, pattern.c_str() + nameStart,
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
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
  bool groupKept = true;
  if (replaced != nullptr) {
    mode = replaced->status.st_mode & 0777;  // never setuid, setgid or sticky
    groupKept = KeepOwnerAndGroup(descriptor, replaced->status, mode);
  }
  const auto fail = [&](const std::string& what) {
    error = what;
    close(descriptor);
    Discard();
    return false;
  };
  if (fchmod(descriptor, mode) != 0) return fail("cannot set the output file's permissions: " + ErrnoText());
  if (replaced != nullptr && !KeepExtendedAttributes(target.string(), descriptor, groupKept, error)) return fail(error);
  file_ = fdopen(descriptor, "wb");
  if (file_ == nullptr) return fail("cannot write the output file: " + ErrnoText());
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
  const fs::path temporaryName = temporaryPath_.filename();
  const fs::path name = path_.filename();
  {
    TemporaryFileRecord::Change change(record_->file);
    // A file that appeared under the name while this one was written (another job's result) is
    // not replaced.
    const int folder = record_->folder;
    renamed = replacing_ ? renameat(folder, temporaryName.c_str(), folder, name.c_str()) == 0
                         : RenameWithoutReplacing(folder, temporaryName.c_str(), name.c_str());
    renameError = errno;
    if (!renamed) unlinkat(folder, temporaryName.c_str(), 0);
    temporaryPath_.clear();
    change.Clear();
  }
  record_->CloseFolder();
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
  const fs::path temporaryName = temporaryPath_.filename();
  TemporaryFileRecord::Change change(record_->file);
  unlinkat(record_->folder, temporaryName.c_str(), 0);
  temporaryPath_.clear();
  change.Clear();
}

}  // namespace v6conv
