#include "cli/platform/FileSystem.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <thread>

#include "cli/platform/windows/Win32.h"

namespace v6conv {
namespace {

namespace fs = std::filesystem;

// Long enough for a clock of two-second steps (FAT) to move on.
constexpr auto kLongestTick = std::chrono::milliseconds(2500);

bool Fail(std::string& error, DWORD code = GetLastError()) {
  error = SystemErrorText(code);
  return false;
}

// A FILETIME-style count of 100-nanosecond steps as a ChangeTime.
ChangeTime ChangeTimeOf(const LARGE_INTEGER& time) {
  return {time.QuadPart / 10'000'000, time.QuadPart % 10'000'000 * 100};
}

std::optional<ChangeTime> ChangeTimeOf(HANDLE file) {
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) return std::nullopt;
  return ChangeTimeOf(basic.ChangeTime);
}

}  // namespace

unsigned UsableProcessorCount() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
  }
  const unsigned all = std::thread::hardware_concurrency();
  return all > 0 ? all : 1;
}

// Junctions and symbolic links to folders are reparse points with the folder attribute, whose
// tag the search gives; a symbolic link to a file is followed when it is opened, as on POSIX.
// Hidden and system files are files like any other.
EntryType TypeOf(const fs::path& path) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileExW(ExtendedLengthPath(path).c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return {EntryKind::File, {}};  // gone: opening it reports that
  FindClose(search);
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return {EntryKind::File, {}};
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return {EntryKind::Folder, {}};
  return {EntryKind::LinkToFolder, found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT ? "a junction"
                                   : found.dwReserved0 == IO_REPARSE_TAG_SYMLINK   ? "a symbolic link to a folder"
                                                                                   : "a reparse point to a folder"};
}

bool ReadFolderNames(const fs::path& folder, const std::function<void(std::string_view)>& take, std::string& error) {
  const std::wstring pattern = ExtendedLengthPath(folder) + L"\\*";
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return Fail(error);
  DWORD failure = ERROR_NO_MORE_FILES;
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") take(Utf8FromWide(name));
  } while (FindNextFileW(search, &found) || (failure = GetLastError()) != ERROR_NO_MORE_FILES);
  FindClose(search);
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

namespace v6conv {

std::optional<FileFacts> FactsOf(const fs::path& path, bool followLinks) {
  if (path.empty()) return std::nullopt;
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const HandleCloser file(CreateFileW(ExtendedLengthPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      flags, nullptr));
  BY_HANDLE_FILE_INFORMATION information{};
  if (!file.Valid() || !GetFileInformationByHandle(file.Get(), &information)) return std::nullopt;
  const std::optional<ChangeTime> changed = ChangeTimeOf(file.Get());
  return FileFacts{
      FileIdentity(information.dwVolumeSerialNumber,
                   (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow),
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && GetFileType(file.Get()) == FILE_TYPE_DISK,
      changed.value_or(ChangeTime{})};
}

// A probe file, removed by the system when it is closed (also when the process ends), is
// written until its change time moves past the one it was made with.
std::optional<ChangeTime> FileSystemTimeAfterNow(const fs::path& folder) {
  const std::wstring probe = ExtendedLengthPath(folder / RandomTemporaryName());
  const HandleCloser file(CreateFileW(probe.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                      nullptr));
  if (!file.Valid()) return std::nullopt;
  const std::optional<ChangeTime> created = ChangeTimeOf(file.Get());
  const auto deadline = std::chrono::steady_clock::now() + kLongestTick;
  while (created && std::chrono::steady_clock::now() < deadline) {
    DWORD written = 0;
    OVERLAPPED start{};
    if (!WriteFile(file.Get(), "\0", 1, &written, &start)) break;
    const std::optional<ChangeTime> now = ChangeTimeOf(file.Get());
    if (!now) break;
    if (*now > *created) return now;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return std::nullopt;
}

bool FollowLinks(const fs::path& path, fs::path& target, std::string&) {
  target = path;
  const std::wstring extended = ExtendedLengthPath(path);
  const DWORD attributes = GetFileAttributesW(extended.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return true;
  const HandleCloser file(CreateFileW(extended.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.Valid()) return true;  // a link to nothing: opening it reports that
  std::wstring final(32768, L'\0');
  const DWORD length = GetFinalPathNameByHandleW(file.Get(), final.data(), static_cast<DWORD>(final.size()), 0);
  if (length > 0 && length < final.size()) {
    final.resize(length);
    target = fs::path(final);
  }
  return true;
}

bool VisitEnclosingFolders(const fs::path& folder, const std::function<bool(FileIdentity)>& visit) {
  std::error_code failure;
  fs::path current = fs::absolute(folder.empty() ? fs::path(L".") : folder, failure);
  if (failure) return false;
  for (;;) {
    const std::optional<FileIdentity> identity = IdentityOf(current);
    if (!identity) return false;
    if (!visit(*identity)) return true;
    const fs::path parent = current.parent_path();
    if (parent == current || !current.has_relative_path()) return true;
    current = parent;
  }
}

bool RenameWithoutReplacing(const fs::path& from, const fs::path& to) {
  if (MoveFileExW(ExtendedLengthPath(from).c_str(), ExtendedLengthPath(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  const DWORD failure = GetLastError();
  errno = failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS ? EEXIST : EIO;
  return false;
}

}  // namespace v6conv
