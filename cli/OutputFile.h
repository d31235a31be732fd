#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace v6conv {

// Where one conversion writes: standard output, or a file that appears under its real name only
// when it is complete. A file is written to a temporary name in the same folder and renamed by
// Commit; until then, destruction or an interrupting signal removes the temporary file. An
// existing device or pipe is written to directly; a replaced file keeps its permissions.
class OutputFile {
 public:
  OutputFile() = default;  // standard output
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Starts writing `path`. False, with `error` set, when the temporary file cannot be created.
  bool Create(const std::filesystem::path& path, std::string& error);

  // False, with `error` set, when the bytes cannot be written. Errors do not name the file.
  bool Write(std::string_view bytes, std::string& error);

  // Makes the output complete: flushes it and renames the temporary file to its real name.
  bool Commit(std::string& error);

  // Removes the temporary file left by an interrupting SIGINT, SIGTERM or SIGHUP. Call once.
  static void RemoveTemporaryFileOnSignal();

 private:
  void Discard() noexcept;

  std::FILE* file_ = nullptr;  // null for standard output
  std::filesystem::path path_;
  std::filesystem::path temporaryPath_;
};

}  // namespace v6conv
