#include "cli/Stream.h"

#include <algorithm>
#include <string_view>

#include "cli/Diagnostics.h"
#include "cli/platform/FileSystem.h"

namespace v6conv {
namespace {

constexpr std::size_t kChunkSize = 64 * 1024;

}  // namespace

bool Stream(std::FILE* input, std::uint64_t number, const std::string& inputName, ChunkConverter& chunkConverter,
            OutputFile& output, const std::string& outputName, Progress& progress, RunTally& tally) {
  const std::uint64_t size = RegularFileSize(input);
  progress.Opened(number, inputName, size);
  const auto fail = [](const std::string& message) {
    PrintError(message);
    return false;
  };
  // A small file gets a buffer of its size and one byte more, to see its end in one read:
  // clearing a whole piece's buffer would cost a tiny file more than converting it.
  std::string bytes(size > 0 ? static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, size + 1)) : kChunkSize,
                    '\0');
  std::string converted;
  std::string error;
  std::uint64_t done = 0;
  for (bool atEnd = false; !atEnd;) {
    const std::size_t read = std::fread(bytes.data(), 1, bytes.size(), input);
    if (read < bytes.size() && std::ferror(input)) return fail(inputName + ": cannot read: " + ErrnoText());
    atEnd = read < bytes.size() && std::feof(input);
    converted.clear();
    if (!chunkConverter.Convert(std::string_view(bytes.data(), read), atEnd, converted, error)) {
      return fail(inputName + ": " + error);
    }
    if (!output.Write(converted, error)) return fail(outputName + ": " + error);
    done += read;
    progress.Advance(number, read);
    if (read == bytes.size()) bytes.resize(kChunkSize);  // the file has grown since it was opened
  }
  if (!output.Commit(error)) return fail(outputName + ": " + error);
  tally.bytes += done;
  return true;
}

}  // namespace v6conv
