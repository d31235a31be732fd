#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

#include "cli/platform/Console.h"

namespace v6conv {

// A file's identity, the same through every name and link that leads to it: the device and
// inode on POSIX, the volume serial number and file index on Windows.
using FileIdentity = std::pair<std::uint64_t, std::uint64_t>;

// The file that `path` leads to, links followed; none for an empty path or a missing file.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path);

// The regular file on a standard stream; none for a pipe, terminal, console or device, which
// output cannot damage.
std::optional<FileIdentity> RegularFileIdentityOf(StandardStream stream);

}  // namespace v6conv
