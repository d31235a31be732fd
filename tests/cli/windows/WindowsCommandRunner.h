#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "CommandFixtures.h"

namespace v6conv::Testing {

// Runs the built v6conv.exe (beside the test program) in `workingFolder` with `arguments`
// (UTF-8), passed on as a UTF-16 command line; `input` on standard input, standard output and
// error captured in files. Messages keep their text mode CR LF on standard error; the result
// gives them with LF alone, as on POSIX.
CommandResult RunV6conv(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder,
                        const std::string& input = {});

// The same with standard output appended to `outputFile`, as '>>' opens it; the result's `out`
// is empty.
CommandResult RunV6convAppendingTo(const std::filesystem::path& outputFile, const std::vector<std::string>& arguments,
                                   const std::filesystem::path& workingFolder);

// The built v6conv.exe, beside the test program.
std::filesystem::path CommandPath();

// The command line that CommandLineToArgvW splits into `arguments` again.
std::wstring CommandLine(const std::vector<std::wstring>& arguments);

}  // namespace v6conv::Testing
