#include "converter/platform/FileAccess.h"

namespace Velmo::Version6::Platform {

bool FileSystemIgnoresCase() noexcept { return false; }

std::FILE* OpenForReading(const std::filesystem::path& path) { return std::fopen(path.c_str(), "rb"); }

}  // namespace Velmo::Version6::Platform
