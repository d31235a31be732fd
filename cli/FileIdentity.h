#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <utility>

namespace v6conv {

// A file's device and inode: the same through every name and link that leads to it, as
// std::filesystem::equivalent compares them.
using FileIdentity = std::pair<dev_t, ino_t>;

inline FileIdentity IdentityOf(const struct stat& status) { return {status.st_dev, status.st_ino}; }

// The file that `path` leads to, links followed; none for an empty path or a missing file.
inline std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) {
  struct stat status {};
  if (path.empty() || stat(path.c_str(), &status) != 0) return std::nullopt;
  return IdentityOf(status);
}

}  // namespace v6conv
