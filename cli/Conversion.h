#pragma once

#include <vector>

#include "cli/ConversionJobs.h"
#include "cli/Options.h"
#include "velmo/version6/Version6ToWideCharConverter.h"

namespace v6conv {

// Runs the jobs in order, each streamed in bounded memory: Version 6 bytes to Unicode, or back
// with Action::Reverse. A failing job is reported and the others still run. Shows the run's
// progress and ends it with a summary line as the options and standard error ask; `tally`
// comes from planning the jobs and counts them on. True when nothing failed in the run or
// before it.
bool RunJobs(const Velmo::Version6::Version6ToWideCharConverter& converter, const Options& options,
             const std::vector<ConversionJob>& jobs, RunTally& tally);

}  // namespace v6conv
