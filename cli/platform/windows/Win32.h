#pragma once

// What the Windows implementations share: text and path conversions for the wide (UTF-16)
// Win32 functions, and system error messages.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace v6conv {

// UTF-8 to UTF-16 and back; invalid sequences and lone surrogates become U+FFFD.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// The form of `path` that the wide Win32 functions take at any length: absolute, with the
// extended-length prefix \\?\ (\\?\UNC\server\share\... for a UNC path). Device names (NUL,
// CON, \\.\...) stay as they are.
std::wstring ExtendedLengthPath(const std::filesystem::path& path);

// A name for a temporary file: ".v6conv-" and six letters or digits (kTemporaryPattern).
std::wstring RandomTemporaryName();

// The system's message for a Win32 error code, in the user's language, as UTF-8.
std::string SystemErrorText(DWORD code);

// A Win32 handle closed at the end of its scope.
class HandleCloser {
 public:
  explicit HandleCloser(HANDLE handle) : handle_(handle) {}
  ~HandleCloser() {
    if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr) CloseHandle(handle_);
  }
  HandleCloser(const HandleCloser&) = delete;
  HandleCloser& operator=(const HandleCloser&) = delete;
  HANDLE Get() const { return handle_; }
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

 private:
  HANDLE handle_;
};

}  // namespace v6conv
