#include "cli/platform/FileIdentity.h"

#include <sys/stat.h>
#include <unistd.h>

#include "cli/platform/posix/StatIdentity.h"

namespace v6conv {

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) {
  struct stat status {};
  if (path.empty() || stat(path.c_str(), &status) != 0) return std::nullopt;
  return IdentityOf(status);
}

std::optional<FileIdentity> RegularFileIdentityOf(StandardStream stream) {
  const int descriptor = stream == StandardStream::Input ? STDIN_FILENO
                         : stream == StandardStream::Output ? STDOUT_FILENO
                                                            : STDERR_FILENO;
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return IdentityOf(status);
}

}  // namespace v6conv
