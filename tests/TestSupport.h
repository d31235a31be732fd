#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Velmo::Version6::Testing {

// A path from UTF-8 and back, the same on every system (std::string paths are in the ANSI code
// page on Windows).
std::filesystem::path Utf8Path(std::string_view utf8);
std::string Utf8(const std::filesystem::path& path);

// A fresh folder under the system's temporary folder, removed again at destruction.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string Path8() const { return Utf8(path_); }

  // Writes `content` to Path()/relativePath, creating the folders on the way.
  std::filesystem::path Write(const std::filesystem::path& relativePath, std::string_view content) const;

 private:
  std::filesystem::path path_;
};

// A Version 6 installation in a temporary folder, with its FONTS mapping files.
class Version6Folder : public TempFolder {
 public:
  // Writes FONTS/V6DataToWideChar_<language>.ASC.
  std::filesystem::path WriteMapping(std::string_view language, std::string_view content) const {
    return Write(std::filesystem::path("FONTS") / ("V6DataToWideChar_" + std::string(language) + ".ASC"), content);
  }
  std::u16string Path16() const;
};

// Every byte value 0..255 in order.
std::vector<std::uint8_t> AllBytes();

std::u16string ToUtf16(std::string_view ascii);

// The unit of `unitSize` bytes (1, 2 or 4) at `bytes`, in the machine's byte order.
char32_t LoadUnit(const std::uint8_t* bytes, std::size_t unitSize);

// A GoogleTest parameter name made of a case's description.
std::string TestName(std::string_view description);

}  // namespace Velmo::Version6::Testing
