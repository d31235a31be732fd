#pragma once

namespace v6conv {

// Flushes standard output and returns `exitStatus`, or 1 after an error message when anything
// written to it was lost (a full disk, /dev/full, a closed stream).
int FinishStandardOutput(int exitStatus);

}  // namespace v6conv
