#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace v6conv {

// The command holds file names as UTF-8 (on POSIX: the bytes as they are). These convert
// between that form and paths without the ANSI code page that narrow strings mean on Windows.
inline std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

}  // namespace v6conv
