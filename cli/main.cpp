// v6conv: converts Version 6 text files to Unicode and back, and inspects an installation's
// conversion table. See --help.
#include "cli/Conversion.h"
#include "cli/ConversionJobs.h"
#include "cli/Diagnostics.h"
#include "cli/Inspection.h"
#include "cli/Options.h"
#include "cli/OutputFile.h"
#include "velmo/version6/Version6ToWideCharConverter.h"

int main(int argc, char** argv) {
  using namespace v6conv;
  Options options;
  if (const std::optional<int> exitStatus = ParseOptions(argc, argv, options)) return *exitStatus;

  switch (options.action) {
    case Action::ListCodePages:
      ListCodePages();
      return 0;
    case Action::Check:
      return CheckMappingFile(options);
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
    return 0;
  }

  OutputFile::RemoveTemporaryFileOnSignal();
  bool failed = false;
  const std::vector<ConversionJob> jobs = PlanJobs(options, failed);
  const bool converted = RunJobs(converter, options, jobs);
  return converted && !failed ? 0 : 1;
}
