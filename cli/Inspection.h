#pragma once

#include "cli/Options.h"
#include "velmo/version6/Version6ToWideCharConverter.h"

namespace v6conv {

// --list-codepages: number, names and description of every supported code page.
void ListCodePages();

// --show-table: the 256 byte -> code unit entries the converter uses, marking those where the
// mapping file changed the code page's value.
void ShowTable(const Velmo::Version6::Version6ToWideCharConverter& converter, std::int32_t codePage);

// --check: reads the mapping file and prints its errors and warnings with line numbers.
// Returns the exit status: 0 without errors, 1 with errors or when the file cannot be read.
int CheckMappingFile(const Options& options);

}  // namespace v6conv
