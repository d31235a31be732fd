#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "cli/ConversionJob.h"
#include "cli/Options.h"
#include "cli/OutputGuard.h"
#include "cli/RunTally.h"

namespace v6conv {

// Finds the run's jobs in order and hands each to `take` as soon as it is found: standard input,
// or each input, and the files of each folder under -r while the walk goes on. Each folder's
// names are read and sorted when the walk enters it, so that memory grows with the depth of the
// tree and the size of its folders, not with the number of files. Inputs that cannot become a
// job (a folder without -r, a folder that cannot be read) are reported and counted as failed;
// the rest of the tree is still walked. Under -r, entries other than regular files and folders,
// symbolic links to folders and temporary files that an interrupted run left are skipped with a
// warning; the output folder is not walked, and the files it held before the run are counted
// as skipped, with a warning. A tree file whose name the system cannot give an output in the
// output folder (a drive or stream name on Windows) is reported and counted as failed.
// The jobs are numbered from 1.
void FindJobs(const Options& options, const OutputGuard& guard, RunTally& tally,
              const std::function<void(ConversionJob&&)>& take);

// The number of entries other than folders in the tree under `folder`, walked as FindJobs walks
// a tree, without converting or reporting anything.
std::uint64_t CountFilesInTree(const std::filesystem::path& folder, const OutputGuard& guard);

}  // namespace v6conv
