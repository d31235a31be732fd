#include "cli/platform/FileSystem.h"

#include <fcntl.h>
#include <sched.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>

#include "cli/Diagnostics.h"
#include "cli/platform/posix/StatIdentity.h"

namespace v6conv {
namespace {

namespace fs = std::filesystem;

#ifdef O_PATH
constexpr int kFolderOpenFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;  // needs no read permission
#else
constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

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

unsigned JobsWithinOpenFileLimit(unsigned wanted, std::uint64_t& limit) {
  // A job holds its input, its output's folder and its temporary file, and two more folders for a
  // moment while it makes the folders on the way; the walk holds two folders at most, and three
  // are kept for what the libraries open.
  constexpr std::uint64_t kPerJob = 5;
  constexpr std::uint64_t kForTheWalk = 5;
  rlimit files {};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) {
    limit = 0;
    return wanted;
  }
  if (files.rlim_cur < files.rlim_max) {
    const rlimit raised{files.rlim_max, files.rlim_max};
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
  }
  limit = files.rlim_cur;
  if (files.rlim_cur == RLIM_INFINITY || files.rlim_cur >= kForTheWalk + 64 + kPerJob * wanted * 2) return wanted;
  // Those open already: the standard streams, and any that the process inherited.
  std::uint64_t open = 0;
  std::error_code failure;
  for (fs::directory_iterator entry("/proc/self/fd", failure); !failure && entry != fs::directory_iterator();
       entry.increment(failure)) {
    ++open;
  }
  if (failure || open == 0) open = 3 + 1;
  const std::uint64_t free = files.rlim_cur > open + kForTheWalk ? files.rlim_cur - open - kForTheWalk : 0;
  return static_cast<unsigned>(std::clamp<std::uint64_t>(free / kPerJob, 1, wanted));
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
  return FileFacts{IdentityOf(status), S_ISREG(status.st_mode)};
}

// File systems that compare names byte for byte, unless a folder asks otherwise (FS_CASEFOLD_FL).
// Any other may fold names: FAT, NTFS, ZFS and JFS can, and a network file system takes its
// server's rules.
bool MayFoldNames(const fs::path& folder) {
  constexpr unsigned long kExt = 0xEF53, kXfs = 0x58465342, kBtrfs = 0x9123683E, kTmpfs = 0x01021994,
                          kF2fs = 0xF2F52010, kBcachefs = 0xCA451A4E, kOverlay = 0x794C7630;
  struct statfs information {};
  if (statfs(folder.c_str(), &information) != 0) return true;
  switch (static_cast<unsigned long>(information.f_type)) {
    case kXfs:
    case kBtrfs:
    case kOverlay:  // which takes no layer that folds names
      return false;
    case kExt:
    case kTmpfs:
    case kF2fs:
    case kBcachefs: {
      const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      int flags = 0;
      const bool known = descriptor >= 0 && ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
      if (descriptor >= 0) close(descriptor);
      return !known || (flags & FS_CASEFOLD_FL) != 0;
    }
    default:
      return true;
  }
}

std::string WhyNoOutputFor(std::string_view) { return {}; }  // a name holds no '/' and is never ".."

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


}  // namespace v6conv
