#pragma once

#include "cli/Options.h"
#include "velmo/version6/Version6ToWideCharConverter.h"

namespace v6conv {

// --list-codepages: number, names and description of every supported code page.
void ListCodePages();

// --show-table: the 256 byte -> code unit entries the converter uses, marking those where the
// mapping file changed the code page's value.
void ShowTable(const Velmo::Version6::Version6ToWideCharConverter& converter, std::int32_t codePage);

// --check: reads the mapping file and prints its errors and warnings with line numbers, as it
// finds them. Returns the exit status: 0 without errors, 1 with errors (a file saved as UTF-16
// is one) or when the file cannot be read.
int CheckMappingFile(const Options& options);

// After a successful Init: one warning when the mapping file had lines that were skipped.
void WarnAboutSkippedLines(const Velmo::Version6::InitReport& report);

}  // namespace v6conv
