/*
 * Identifies a file by its volume serial number and 64-bit file index, both read from an open
 * handle, so that two paths, or a path and a standard stream, can be compared as the same file. A
 * path is opened only to read this. A standard stream counts only when it is a disk file, not a
 * console or pipe.
 */
#include "cli/platform/FileIdentity.h"

#include "cli/platform/windows/Win32.h"

namespace v6conv {
namespace {

std::optional<FileIdentity> IdentityOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information)) return std::nullopt;
  // The index halves are joined high over low: a high half of 1 and a low half of 2 give
  // 0x100000002.
  return FileIdentity(information.dwVolumeSerialNumber,
                      (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow);
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) {
  if (path.empty()) return std::nullopt;
  // No access asked for, and every sharing mode allowed: this opens also a file that another
  // process holds open. Backup semantics open folders too.
  const HandleCloser file(CreateFileW(ExtendedLengthPath(path).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.Valid()) return std::nullopt;
  return IdentityOfHandle(file.Get());
}

std::optional<FileIdentity> RegularFileIdentityOf(StandardStream stream) {
  const HANDLE handle = GetStdHandle(stream == StandardStream::Input    ? STD_INPUT_HANDLE
                                     : stream == StandardStream::Output ? STD_OUTPUT_HANDLE
                                                                        : STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) {
    return std::nullopt;
  }
  return IdentityOfHandle(handle);
}

}  // namespace v6conv
