// v6conv: converts Version 6 text files to Unicode and back, and inspects an installation's
// conversion table. See --help.
#include <cerrno>
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>

#include "cli/Detection.h"
#include "cli/Diagnostics.h"
#include "cli/Inspection.h"
#include "cli/Options.h"
#include "cli/OutputFile.h"
#include "cli/RunJobs.h"
#include "cli/RunTally.h"
#include "cli/platform/Console.h"
#include "velmo/version6/Version6ToWideCharConverter.h"

namespace v6conv {
namespace {

// Flushes standard output and returns `exitStatus`, or 1 after an error message when anything
// written to it was lost (a full disk, /dev/full, a closed stream).
int FinishStandardOutput(int exitStatus) {
  errno = 0;
  std::cout.flush();
  const bool lost = std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || !std::cout;
  if (!lost) return exitStatus;
  // errno stays 0 when the failed write was an earlier one.
  PrintError(std::string("standard output: cannot write") + (errno != 0 ? ": " + ErrnoText() : std::string()));
  return 1;
}

int Run(int argc, char** argv) {
  Options options;
  if (const std::optional<int> exitStatus = ParseOptions(argc, argv, options)) {
    return *exitStatus == 0 ? FinishStandardOutput(0) : *exitStatus;  // --help
  }
  SetQuiet(options.quiet);

  switch (options.action) {
    case Action::ListCodePages:
      ListCodePages();
      return FinishStandardOutput(0);
    case Action::Check:
      return FinishStandardOutput(CheckMappingFile(options));
    case Action::Detect:
      return FinishStandardOutput(DetectCodePages(options));
    case Action::ShowTable:
    case Action::Convert:
    case Action::Reverse:
      break;
  }

  Velmo::Version6::Version6ToWideCharConverter converter;
  if (!converter.Init(options.v6Folder, options.language, options.codePage)) {
    PrintError(converter.LastInitReport().Message());
    return 1;
  }
  WarnAboutSkippedLines(converter.LastInitReport());
  if (options.action == Action::ShowTable) {
    ShowTable(converter, options.codePage);
    return FinishStandardOutput(0);
  }

  OutputFile::RemoveTemporaryFileOnSignal();
  RunTally tally;
  return RunJobs(converter, options, tally) ? 0 : 1;
}

// Memory running out ends the run where it happens, with the output files being written removed:
// throwing std::bad_alloc may itself need memory, and a job's thread cannot hand it on. Installed before any other static object of
// the program is made (CLI11's allocate), so that no allocation of the process escapes it.
[[gnu::constructor(101)]] void ExitCleanlyWhenMemoryRunsOut() {
  std::set_new_handler([] {
    OutputFile::RemoveTemporaryFilesNow();
    ExitWithError("out of memory");
  });
}

}  // namespace
}  // namespace v6conv

// Every failure ends the run with a message and exit status 1, never an abort, and the output
// file being written is removed while the destination keeps what it held: an exception unwinds
// the run, which removes the output file on the way.
int main(int argc, char** argv) {
  using namespace v6conv;
  PrepareStandardStreams();
  try {
    std::vector<std::string> arguments = CommandLineArguments(argc, argv);
    std::vector<char*> argumentPointers;
    for (std::string& argument : arguments) argumentPointers.push_back(argument.data());
    return Run(static_cast<int>(argumentPointers.size()), argumentPointers.data());
  } catch (const std::exception& failure) {
    PrintError(failure.what());
  }
  return 1;
}
