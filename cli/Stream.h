#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/ChunkConverters.h"
#include "cli/OutputFile.h"
#include "cli/Progress.h"
#include "cli/RunTally.h"

namespace v6conv {

// Streams one input through `chunkConverter` into `output`, 64 KiB at a time (bounded memory),
// and commits the output once all of it is written. Reports any failure, naming the input or
// the output; counts the input's bytes in `tally` and shows them as file `number` of the run.
bool Stream(std::FILE* input, std::uint64_t number, const std::string& inputName, ChunkConverter& chunkConverter,
            OutputFile& output, const std::string& outputName, Progress& progress, RunTally& tally);

}  // namespace v6conv
