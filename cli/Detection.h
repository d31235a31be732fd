#pragma once

#include "cli/Options.h"

namespace v6conv {

// --detect: for each input (standard input when none), the code pages its bytes are most likely
// written in, best first, one a line: number, confidence, language, names. With several inputs
// each line ends with the input's name. Returns the exit status: 1 when an input could not be read.
int DetectCodePages(const Options& options);

}  // namespace v6conv
