#pragma once

#include <string_view>

namespace v6conv {

// Temporary output files are ".v6conv-" and six letters or digits: a short, fixed-length name,
// so that any output name the file system accepts also fits the temporary one. The six
// characters (the X's of the pattern) are drawn at random, and drawn again where the name is taken.
constexpr std::string_view kTemporaryPrefix = ".v6conv-";
constexpr std::string_view kTemporaryPattern = ".v6conv-XXXXXX";

}  // namespace v6conv
