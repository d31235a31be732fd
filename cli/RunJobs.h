#pragma once

#include "cli/Options.h"
#include "cli/RunTally.h"
#include "velmo/version6/Version6ToWideCharConverter.h"

namespace v6conv {

// Converts the run's inputs (FindJobs) as they are found, each streamed in bounded memory:
// Version 6 bytes to Unicode, or back with Action::Reverse. Files under --out-dir are converted
// options.jobs at once; standard output takes one input after the other, and is refused when it
// is one of the inputs. A failing job is reported and the others still run. Shows the run's
// progress and ends it with a summary line as the options and standard error ask. True when
// nothing failed. What a job throws (std::bad_alloc) ends the run and is thrown on, once every
// job in flight has stopped.
bool RunJobs(const Velmo::Version6::Version6ToWideCharConverter& converter, const Options& options,
             RunTally& tally);

}  // namespace v6conv
