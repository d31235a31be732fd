#pragma once

namespace v6conv {

// Puts /dev/null, opened the wrong way round, on standard input, output or error where the
// command was started with one of them closed: no file the command opens can then take its
// number and receive what was meant for the stream, and reading or writing the stream fails
// as it would have.
void OccupyClosedStandardStreams();

// Flushes standard output and returns `exitStatus`, or 1 after an error message when anything
// written to it was lost (a full disk, /dev/full, a closed stream).
int FinishStandardOutput(int exitStatus);

}  // namespace v6conv
