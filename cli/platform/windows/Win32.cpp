/*
 * Helpers shared by the Windows code: conversion between UTF-8 and the UTF-16 that Windows calls
 * take, paths in extended-length form, random temporary names and system error text. The
 * conversions and the path call ask Windows for the size first, then fill a buffer of that size.
 */
#include "cli/platform/windows/Win32.h"

#include <mutex>
#include <random>

#include "cli/platform/TemporaryName.h"

namespace v6conv {

std::wstring WideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // The first call, with no buffer, gives the length in UTF-16 units, and the second call fills
  // it.
  std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  std::string narrow(
      static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr)),
      '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), static_cast<int>(narrow.size()), nullptr,
                      nullptr);
  return narrow;
}

std::wstring ExtendedLengthPath(const std::filesystem::path& path) {
  const std::wstring& given = path.native();
  if (given.starts_with(L"\\\\?\\") || given.starts_with(L"\\\\.\\")) return given;
  const DWORD size = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  if (size == 0) return given;
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(given.c_str(), size, full.data(), nullptr);
  // The first call's size counts the terminating null, but the second call's length does not. A
  // length that no longer fits leaves the path as given.
  if (length == 0 || length >= size) return given;
  full.resize(length);
  if (full.starts_with(L"\\\\.\\")) return full;  // a device: NUL, CON, COM1
  // A network path \\server\share\f becomes \\?\UNC\server\share\f, and C:\work\f becomes
  // \\?\C:\work\f.
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::wstring RandomTemporaryName() {
  static constexpr char kCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::mutex lock;
  static std::mt19937 random{std::random_device{}()};
  const std::lock_guard held(lock);
  // sizeof counts the terminating null, so the indices run from 0 to 61 over the 62 letters and
  // digits.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kCharacters - 2);
  std::wstring name(kTemporaryPrefix.begin(), kTemporaryPrefix.end());
  while (name.size() < kTemporaryPattern.size()) name += static_cast<wchar_t>(kCharacters[pick(random)]);
  return name;
}

std::string SystemErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length > 0 ? std::wstring(buffer, length) : std::wstring();
  LocalFree(buffer);
  // Trailing line breaks, spaces and full stops are trimmed so the text can end a message. When no
  // text is left, the bare code is given instead.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.pop_back();
  }
  if (text.empty()) return "Windows error " + std::to_string(code);
  return Utf8FromWide(text);
}

}  // namespace v6conv
