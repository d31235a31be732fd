#pragma once

#include <sys/stat.h>

#include "cli/platform/FileIdentity.h"

namespace v6conv {

// The identity of the file that `status` describes: its device and inode.
inline FileIdentity IdentityOf(const struct stat& status) { return FileIdentity(status.st_dev, status.st_ino); }

}  // namespace v6conv
