/*
 * Answers what the converter asks of the file system on Windows: how many jobs may run, what kind
 * of entry a path is, which names a folder holds, which output names may be written, and where
 * links lead. Paths given to Windows calls are put in extended-length form first, and failures
 * come back as system message text through the error argument. Handles opened only to look at a
 * file ask for no access and share everything.
 */
#include "cli/platform/FileSystem.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <thread>

#include "cli/platform/windows/Win32.h"

namespace v6conv {
namespace {

namespace fs = std::filesystem;

// Puts the system's text for the code into error and returns false, so that a caller can return
// Fail(error) in one step. The default code is the thread's last error, read at the call.
bool Fail(std::string& error, DWORD code = GetLastError()) {
  error = SystemErrorText(code);
  return false;
}

// The path that the system resolves `path` to, every link and junction on the way followed;
// none when it cannot be opened.
std::optional<fs::path> ResolvedPath(const fs::path& path) {
  const HandleCloser file(CreateFileW(ExtendedLengthPath(path).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.Valid()) return std::nullopt;
  // 32768 characters hold the longest extended-length path. A failure, or a result that does not
  // fit, gives no path.
  std::wstring final(32768, L'\0');
  const DWORD length = GetFinalPathNameByHandleW(file.Get(), final.data(), static_cast<DWORD>(final.size()), 0);
  if (length == 0 || length >= final.size()) return std::nullopt;
  final.resize(length);
  return fs::path(final);
}

}  // namespace

unsigned UsableProcessorCount() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  // Each set bit of the affinity mask is a processor this process may run on, so a mask of 0b1011
  // gives 3. A mask of 0 or a failed call falls back to the machine's count, and to 1 when that is
  // unknown.
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
  }
  const unsigned all = std::thread::hardware_concurrency();
  return all > 0 ? all : 1;
}

// No open-file limit is applied here: limit is reported as 0, and every wanted job is allowed.
unsigned JobsWithinOpenFileLimit(unsigned wanted, std::uint64_t& limit) {
  limit = 0;
  return wanted;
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
  // When the reparse point attribute is set, dwReserved0 holds the reparse tag, which picks the
  // kind of link named in the reason.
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
  // Parents are made first, by recursion from the top down. The check parent != folder stops at a
  // root such as C:\, whose parent is itself.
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
  // Checked on the opened handle, so a path that is a pipe or device by now is refused.
  if (mustBeRegular && GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    error = "no longer a regular file";
    return nullptr;
  }
  // On success the descriptor owns the handle, and after _fdopen the FILE owns both, so fclose
  // closes the handle too. Each failure releases only what has been made so far.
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
  // Without followLinks a link is opened itself, so the identity is the link's and not its
  // target's.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const HandleCloser file(CreateFileW(ExtendedLengthPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      flags, nullptr));
  BY_HANDLE_FILE_INFORMATION information{};
  if (!file.Valid() || !GetFileInformationByHandle(file.Get(), &information)) return std::nullopt;
  return FileFacts{
      FileIdentity(information.dwVolumeSerialNumber,
                   (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow),
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && GetFileType(file.Get()) == FILE_TYPE_DISK};
}

bool MayFoldNames(const fs::path&) { return true; }

std::string WhyNoOutputFor(std::string_view relative) {
  // Any ':' refuses the name: out.txt:z, for example, would name the stream z of out.txt.
  if (relative.find(':') == std::string_view::npos) return {};
  return "its name holds ':', which Windows reads as a drive or a stream of another file";
}

bool FollowLinks(const fs::path& path, fs::path& target, std::string&) {
  target = path;
  const std::wstring extended = ExtendedLengthPath(path);
  const DWORD attributes = GetFileAttributesW(extended.c_str());
  // Only a reparse point is resolved. Any other path, or one whose attributes cannot be read, is
  // its own target.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return true;
  if (const std::optional<fs::path> resolved = ResolvedPath(path)) target = *resolved;
  return true;  // else a link to nothing: opening it reports that
}

// The folders are climbed from the path that the system resolves `folder` to, so that a link or
// junction on the way leads up through the folders that hold its target.
bool VisitEnclosingFolders(const fs::path& folder, const std::function<bool(FileIdentity)>& visit) {
  // An empty folder stands for the current folder. A folder that cannot be resolved returns false
  // before anything is visited.
  const std::optional<fs::path> resolved = ResolvedPath(folder.empty() ? fs::path(L".") : folder);
  if (!resolved) return false;
  // Climbed in its usual form: C:\... or \\server\share\..., without the prefix \\?\.
  std::wstring text = resolved->native();
  // \\?\UNC\server\share\x becomes \\server\share\x, and \\?\C:\x becomes C:\x.
  if (text.starts_with(L"\\\\?\\UNC\\")) {
    text.replace(0, 8, L"\\\\");
  } else if (text.starts_with(L"\\\\?\\")) {
    text.erase(0, 4);
  }
  fs::path current(text);
  for (;;) {
    const std::optional<FileIdentity> identity = IdentityOf(current);
    // A folder on the way whose identity cannot be read returns false. When visit returns false
    // the climb stops early, and that still counts as success.
    if (!identity) return false;
    if (!visit(*identity)) return true;
    const fs::path parent = current.parent_path();
    // The climb ends at a root, whose parent_path is itself, as for C:\.
    if (parent == current || !current.has_relative_path()) return true;
    current = parent;
  }
}

}  // namespace v6conv
