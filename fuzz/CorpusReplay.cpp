// Runs a fuzz target's LLVMFuzzerTestOneInput on every file in the given files and folders,
// without libFuzzer, so that an ordinary build checks the checked-in corpus. A failing input
// aborts (see Fuzzing::Fail); an unreadable or empty corpus fails too.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzSupport.h"

namespace fs = std::filesystem;

namespace {

// The path as UTF-8 (on Windows a path holds UTF-16).
std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

bool Replay(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    std::fprintf(stderr, "cannot read %s\n", Utf8(file).c_str());
    return false;
  }
  std::fprintf(stderr, "replaying %s\n", Utf8(file).c_str());
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t replayed = 0;
  for (int i = 1; i < argc; ++i) {
    const fs::path argument = argv[i];
    if (!fs::is_directory(argument)) {
      if (!Replay(argument)) return 1;
      ++replayed;
      continue;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(argument)) {
      if (!entry.is_regular_file()) continue;
      if (!Replay(entry.path())) return 1;
      ++replayed;
    }
  }
  std::fprintf(stderr, "%zu inputs replayed\n", replayed);
  return replayed > 0 ? 0 : 1;
}
