#include "cli/StandardStreams.h"

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "cli/Diagnostics.h"

namespace v6conv {

int FinishStandardOutput(int exitStatus) {
  errno = 0;
  std::cout.flush();
  const bool lost = std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || !std::cout;
  if (!lost) return exitStatus;
  // errno stays 0 when the failed write was an earlier one.
  PrintError(std::string("standard output: cannot write") + (errno != 0 ? ": " + ErrnoText() : std::string()));
  return 1;
}

}  // namespace v6conv
