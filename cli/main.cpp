// v6conv: converts Version 6 text files to Unicode and back, and inspects an installation's
// conversion table. See --help.
#include "cli/Conversion.h"
#include "cli/ConversionJobs.h"
#include "cli/Diagnostics.h"
#include "cli/Inspection.h"
#include "cli/Options.h"
#include "cli/OutputFile.h"
#include "cli/StandardStreams.h"
#include "cli/platform/Console.h"
#include "velmo/version6/Version6ToWideCharConverter.h"

int main(int argc, char** argv) {
  using namespace v6conv;
  PrepareStandardStreams();
  std::vector<std::string> arguments = CommandLineArguments(argc, argv);
  std::vector<char*> argumentPointers;
  for (std::string& argument : arguments) argumentPointers.push_back(argument.data());
  Options options;
  if (const std::optional<int> exitStatus =
          ParseOptions(static_cast<int>(argumentPointers.size()), argumentPointers.data(), options)) {
    return *exitStatus == 0 ? FinishStandardOutput(0) : *exitStatus;  // --help
  }
  SetQuiet(options.quiet);

  switch (options.action) {
    case Action::ListCodePages:
      ListCodePages();
      return FinishStandardOutput(0);
    case Action::Check:
      return FinishStandardOutput(CheckMappingFile(options));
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
  const std::vector<ConversionJob> jobs = PlanJobs(options, tally);
  return RunJobs(converter, options, jobs, tally) ? 0 : 1;
}
