#include "converter/platform/FileAccess.h"

namespace Velmo::Version6::Platform {

bool FileSystemIgnoresCase() noexcept { return true; }

std::FILE* OpenForReading(const std::filesystem::path& path) { return _wfopen(path.c_str(), L"rb"); }

}  // namespace Velmo::Version6::Platform
