#pragma once

#include <cstdio>
#include <filesystem>

// What the library asks of the platform's file system, one implementation per platform
// (platform/posix/, platform/windows/): how it matches names, and opening a file by any name.
namespace Velmo::Version6::Platform {

// True where the file system itself looks up names without regard to case (Windows); elsewhere
// the library matches them itself (CaseInsensitivePath.h).
bool FileSystemIgnoresCase() noexcept;

// Opens the file for reading bytes by its native name (UTF-16 on Windows), so that any folder
// name works. Null, with errno set, on failure.
std::FILE* OpenForReading(const std::filesystem::path& path);

}  // namespace Velmo::Version6::Platform
