#include "cli/StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "cli/Diagnostics.h"

namespace v6conv {

void OccupyClosedStandardStreams() {
  // Taken in order, each closed number is the lowest free one when its turn comes.
  for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) continue;
    open("/dev/null", descriptor == STDIN_FILENO ? O_WRONLY : O_RDONLY);
  }
}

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
