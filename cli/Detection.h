#pragma once

#include <cstdint>
#include <string>

#include "cli/Options.h"

namespace v6conv {

// --detect: for each input (standard input when none), the code pages its bytes are most likely
// written in, best first, one a line: number, confidence, language, names. With several inputs
// each line ends with the input's name, escaped as messages escape names. With -r, folders are
// walked and each file gives one line, its best candidate; a summary by code page follows after
// an empty line. Returns the exit status: 1 when an input could not be read.
int DetectCodePages(const Options& options);

// "cp850 (OEM Multilingual Latin 1)": a supported page's first name and its description.
std::string CodePageDescription(std::int32_t number);

// A confidence as the command prints it: "0.97".
std::string ConfidenceText(double confidence);

}  // namespace v6conv
