#include "cli/platform/FileSystem.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>

#include "cli/platform/windows/Win32.h"

namespace v6conv {
namespace {

namespace fs = std::filesystem;

// Junctions and symbolic links to folders are reparse points with the folder attribute; a
// symbolic link to a file is followed when it is opened, as on POSIX. Hidden and system files
// are files like any other.
FolderEntry Classify(const fs::path& folder, const WIN32_FIND_DATAW& found) {
  const fs::path path = folder / found.cFileName;
  const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!isFolder) return {path, EntryKind::File, {}};
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return {path, EntryKind::Folder, {}};
  // For a reparse point, dwReserved0 holds its tag.
  return {path, EntryKind::LinkToFolder,
          found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT ? "a junction"
          : found.dwReserved0 == IO_REPARSE_TAG_SYMLINK   ? "a symbolic link to a folder"
                                                          : "a reparse point with the folder attribute"};
}

bool Fail(std::string& error, DWORD code = GetLastError()) {
  error = SystemErrorText(code);
  return false;
}

}  // namespace

bool ListFolder(const fs::path& folder, std::vector<FolderEntry>& entries, std::string& error) {
  const std::wstring pattern = ExtendedLengthPath(folder) + L"\\*";
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return Fail(error);
  DWORD failure = ERROR_NO_MORE_FILES;
  const std::size_t first = entries.size();
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") entries.push_back(Classify(folder, found));
  } while (FindNextFileW(search, &found) || (failure = GetLastError()) != ERROR_NO_MORE_FILES);
  FindClose(search);
  std::sort(entries.begin() + static_cast<std::ptrdiff_t>(first), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.path < b.path; });
  return failure == ERROR_NO_MORE_FILES || Fail(error, failure);
}

bool IsFolder(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(ExtendedLengthPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool MakeFolders(const fs::path& folder, std::string& error) {
  if (folder.empty() || IsFolder(folder)) return true;
  const fs::path parent = folder.parent_path();
  if (parent != folder && !parent.empty() && !MakeFolders(parent, error)) return false;
  if (CreateDirectoryW(ExtendedLengthPath(folder).c_str(), nullptr)) return true;
  const DWORD failure = GetLastError();
  if (failure == ERROR_ALREADY_EXISTS) {
    if (IsFolder(folder)) return true;  // made by someone else meanwhile
    error = "a file of that name exists";
    return false;
  }
  return Fail(error, failure);
}

std::FILE* OpenInput(const fs::path& path, bool mustBeRegular, std::string& error) {
  // Shared for writing and deletion too, so that reading never stands in another program's way.
  const HANDLE handle =
      CreateFileW(ExtendedLengthPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    Fail(error);
    return nullptr;
  }
  if (mustBeRegular && GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    error = "no longer a regular file";
    return nullptr;
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(handle);
    error = "cannot open";
    return nullptr;
  }
  std::FILE* input = _fdopen(descriptor, "rb");
  if (input == nullptr) {
    _close(descriptor);
    error = "cannot open";
  }
  return input;
}

std::uint64_t RegularFileSize(std::FILE* file) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  LARGE_INTEGER size{};
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
    return 0;
  }
  return static_cast<std::uint64_t>(size.QuadPart);
}

}  // namespace v6conv
