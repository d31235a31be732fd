#pragma once

#include <vector>

#include "cli/ConversionJobs.h"
#include "cli/Options.h"
#include "velmo/version6/Version6ToWideCharConverter.h"

namespace v6conv {

// Runs the jobs in order, each streamed in bounded memory: Version 6 bytes to Unicode, or back
// with Action::Reverse. A failing job is reported and the others still run. True when all
// succeeded.
bool RunJobs(const Velmo::Version6::Version6ToWideCharConverter& converter, const Options& options,
             const std::vector<ConversionJob>& jobs);

}  // namespace v6conv
