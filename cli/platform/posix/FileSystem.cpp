#include "cli/platform/FileSystem.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include "cli/Diagnostics.h"
#include "cli/platform/posix/StatIdentity.h"
#include "cli/platform/posix/TemporaryFiles.h"

namespace v6conv {
namespace {

namespace fs = std::filesystem;

#ifdef O_PATH
constexpr int kFolderOpenFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;  // needs no read permission
#else
constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Long enough for a clock of two-second steps (FAT) to move on.
constexpr auto kLongestTick = std::chrono::milliseconds(2500);


ChangeTime ChangeTimeOf(const struct stat& status) { return {status.st_ctim.tv_sec, status.st_ctim.tv_nsec}; }

}  // namespace

unsigned UsableProcessorCount() {
  cpu_set_t usable;
  CPU_ZERO(&usable);
  if (sched_getaffinity(0, sizeof usable, &usable) == 0 && CPU_COUNT(&usable) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&usable));
  }
  const unsigned all = std::thread::hardware_concurrency();
  return all > 0 ? all : 1;
}

EntryType TypeOf(const fs::path& path) {
  std::error_code ignored;
  const fs::file_status status = fs::status(path, ignored);  // through links
  if (fs::is_directory(status)) {
    if (!fs::is_symlink(fs::symlink_status(path, ignored))) return {EntryKind::Folder, {}};
    return {EntryKind::LinkToFolder, "a symbolic link to a folder"};
  }
  const char* kind = fs::is_fifo(status)              ? "a FIFO"
                     : fs::is_socket(status)          ? "a socket"
                     : fs::is_character_file(status)  ? "a character device"
                     : fs::is_block_file(status)      ? "a block device"
                                                      : nullptr;
  if (kind == nullptr) return {EntryKind::File, {}};
  return {EntryKind::Other, kind};
}

bool ReadFolderNames(const fs::path& folder, const std::function<void(std::string_view)>& take, std::string& error) {
  std::error_code failure;
  for (fs::directory_iterator entry(folder, failure); !failure && entry != fs::directory_iterator();
       entry.increment(failure)) {
    take(entry->path().filename().native());
  }
  if (failure) error = failure.message();
  return !failure;
}

bool IsFolder(const fs::path& path) {
  std::error_code ignored;
  return fs::is_directory(path, ignored);
}

bool MakeFolders(const fs::path& path, std::string& error) {
  const std::string& folder = path.native();
  struct stat status {};
  if (folder.empty() || (stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode))) return true;
  // Each prefix that ends before a '/', then the whole: a folder that exists is passed by.
  std::string prefix;
  prefix.reserve(folder.size());
  for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    prefix.assign(folder, 0, end);
    if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
      error = ErrnoText();
      return false;
    }
    if (end == std::string::npos) break;
  }
  if (stat(folder.c_str(), &status) != 0) {
    error = ErrnoText();
    return false;
  }
  if (S_ISDIR(status.st_mode)) return true;
  errno = ENOTDIR;
  error = ErrnoText();
  return false;
}

// O_NONBLOCK keeps a FIFO that took a tree file's place from holding the run up.
std::FILE* OpenInput(const fs::path& path, bool mustBeRegular, std::string& error) {
  if (!mustBeRegular) {
    std::FILE* input = std::fopen(path.c_str(), "rb");
    if (input == nullptr) error = ErrnoText();
    return input;
  }
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat status {};
  std::FILE* input = nullptr;
  if (descriptor < 0 || fstat(descriptor, &status) != 0) {
    error = ErrnoText();
  } else if (!S_ISREG(status.st_mode)) {
    error = "no longer a regular file";
  } else {
    input = fdopen(descriptor, "rb");  // O_NONBLOCK has no effect on a regular file
    if (input == nullptr) error = ErrnoText();
  }
  if (input == nullptr && descriptor >= 0) close(descriptor);
  return input;
}

std::uint64_t RegularFileSize(std::FILE* file) {
  struct stat status {};
  if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  return static_cast<std::uint64_t>(status.st_size);
}

std::optional<FileFacts> FactsOf(const fs::path& path, bool followLinks) {
  struct stat status {};
  if (path.empty() || (followLinks ? stat(path.c_str(), &status) : lstat(path.c_str(), &status)) != 0) {
    return std::nullopt;
  }
  return FileFacts{IdentityOf(status), S_ISREG(status.st_mode), ChangeTimeOf(status)};
}
bool FollowLinks(const fs::path& path, fs::path& target, std::string& error) {
  target = path;
  for (int links = 0; links < 40; ++links) {  // the kernel's own limit
    std::error_code failure;
    if (!fs::is_symlink(fs::symlink_status(target, failure))) return true;
    const fs::path next = fs::read_symlink(target, failure);
    if (failure) {
      error = "cannot read the symbolic link " + QuoteForMessage(target) + ": " + failure.message();
      return false;
    }
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  error = "cannot open: " + std::generic_category().message(ELOOP);
  return false;
}

bool VisitEnclosingFolders(const fs::path& folder, const std::function<bool(FileIdentity)>& visit) {
  int descriptor = open(folder.empty() ? "." : folder.c_str(), kFolderOpenFlags);
  std::optional<FileIdentity> previous;
  while (descriptor >= 0) {
    struct stat status {};
    const bool known = fstat(descriptor, &status) == 0;
    if (!known || IdentityOf(status) == previous || !visit(IdentityOf(status))) {  // the root is its own parent
      close(descriptor);
      return known;
    }
    previous = IdentityOf(status);
    const int parent = openat(descriptor, "..", kFolderOpenFlags);
    close(descriptor);
    descriptor = parent;
  }
  return false;
}


std::optional<ChangeTime> FileSystemTimeAfterNow(const fs::path& folder) {
  TemporaryFileRecord record;
  std::string probe = (folder / ".v6conv-XXXXXX").string();
  int descriptor = -1;
  {
    TemporaryFileRecord::Change change(record);
    if (!change.Ok()) return std::nullopt;
    descriptor = mkstemp(probe.data());
    if (descriptor < 0) return std::nullopt;
    change.Set(probe);
  }
  // Touching the probe sets its change time to the clock's present; once that moves past the
  // probe's creation, every older file lies behind it.
  std::optional<ChangeTime> later;
  struct stat status {};
  if (fstat(descriptor, &status) == 0) {
    const ChangeTime created = ChangeTimeOf(status);
    const auto deadline = std::chrono::steady_clock::now() + kLongestTick;
    while (!later && std::chrono::steady_clock::now() < deadline) {
      if (futimens(descriptor, nullptr) != 0 || fstat(descriptor, &status) != 0) break;
      if (ChangeTimeOf(status) > created) {
        later = ChangeTimeOf(status);
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
  }
  close(descriptor);
  TemporaryFileRecord::Change change(record);
  unlink(probe.c_str());
  change.Clear();
  return later;
}


bool RenameWithoutReplacing(const fs::path& from, const fs::path& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without RENAME_NOREPLACE (NFS): a hard link fails where the name exists.
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return true;
  }
  if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  return std::rename(from.c_str(), to.c_str()) == 0;  // nor hard links (FAT): rename as the shell would
}

}  // namespace v6conv
