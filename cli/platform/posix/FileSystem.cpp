#include "cli/platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "cli/Diagnostics.h"

namespace v6conv {
namespace {

namespace fs = std::filesystem;

FolderEntry Classify(const fs::directory_entry& entry) {
  std::error_code ignored;
  const fs::file_status status = entry.status(ignored);  // through links
  if (fs::is_directory(status)) {
    if (!entry.is_symlink(ignored)) return {entry.path(), EntryKind::Folder, {}};
    return {entry.path(), EntryKind::LinkToFolder, "a symbolic link to a folder"};
  }
  const char* kind = fs::is_fifo(status)              ? "a FIFO"
                     : fs::is_socket(status)          ? "a socket"
                     : fs::is_character_file(status)  ? "a character device"
                     : fs::is_block_file(status)      ? "a block device"
                                                      : nullptr;
  // A regular file, or a dangling link that opening reports.
  if (kind == nullptr) return {entry.path(), EntryKind::File, {}};
  return {entry.path(), EntryKind::Other, kind};
}

}  // namespace

bool ListFolder(const fs::path& folder, std::vector<FolderEntry>& entries, std::string& error) {
  std::error_code failure;
  std::vector<fs::directory_entry> found;
  for (fs::directory_iterator entry(folder, failure); !failure && entry != fs::directory_iterator();
       entry.increment(failure)) {
    found.push_back(*entry);
  }
  std::sort(found.begin(), found.end());
  for (const fs::directory_entry& entry : found) entries.push_back(Classify(entry));
  if (failure) error = failure.message();
  return !failure;
}

bool IsFolder(const fs::path& path) {
  std::error_code ignored;
  return fs::is_directory(path, ignored);
}

bool MakeFolders(const fs::path& folder, std::string& error) {
  std::error_code failure;
  fs::create_directories(folder, failure);
  if (!failure && IsFolder(folder)) return true;
  error = failure ? failure.message() : std::string("a file of that name exists");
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

}  // namespace v6conv
