#pragma once

#include <filesystem>
#include <string>

// The texts that say why a mapping file was not found, for InitReport::detail.
namespace Velmo::Version6 {

// Why the mapping file `file`, <Version 6 folder>/FONTS/<name>, was not found: which of the three
// is missing, and which languages are there instead. `file` is the path the lookup tried, the
// names found without regard to case in it where the lookup found them all.
std::string ExplainMissingMappingFile(const std::filesystem::path& file);

// The names that match the last name of `stoppedAt` in its folder without regard to case, which
// made a lookup ambiguous: "the files a and b", or "the folders ..." when `isFolder`.
std::string ExplainAmbiguousName(const std::filesystem::path& stoppedAt, bool isFolder);

}  // namespace Velmo::Version6
