// v6conv: converts Version 6 text files to UTF-8.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "velmo/version6/Unicode.h"
#include "velmo/version6/Version6ToWideCharConverter.h"

namespace {

using Velmo::Version6::Version6ToWideCharConverter;

constexpr std::size_t kChunkSize = 64 * 1024;

void PrintError(const std::string& message) { std::cerr << "v6conv: error: " << message << '\n'; }

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// Converts one input stream to UTF-8 on standard output, chunk by chunk.
bool ConvertStream(const Version6ToWideCharConverter& converter, std::FILE* input, const std::string& name) {
  std::vector<std::uint8_t> bytes(kChunkSize + 1);
  std::size_t carried = 0;  // a byte held back because it became a high surrogate
  std::uint64_t offset = 0;
  std::u16string converted;
  std::string utf8;
  for (;;) {
    const std::size_t read = std::fread(bytes.data() + carried, 1, kChunkSize, input);
    if (read == 0 && std::ferror(input)) {
      PrintError(name + ": " + std::strerror(errno));
      return false;
    }
    const bool atEnd = read == 0;
    std::size_t length = carried + read;
    if (length == 0) return true;
    converter.Convert(bytes.data(), length, converted);
    carried = !atEnd && IsHighSurrogate(converted.back()) ? 1 : 0;
    converted.resize(length - carried);
    utf8.clear();
    if (!Velmo::Version6::AppendUtf16AsUtf8(converted, utf8)) {
      PrintError(name + ": near byte " + std::to_string(offset) +
                 ": the mapping gives a lone surrogate, which UTF-8 cannot hold");
      return false;
    }
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    offset += length - carried;
    if (carried != 0) bytes[0] = bytes[length - 1];
    if (atEnd) return true;
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Converts text stored by Version 6 into UTF-8."};
  std::string v6Folder;
  std::string language;
  std::int32_t codePage = 0;
  std::vector<std::string> files;
  app.add_option("--v6", v6Folder, "Folder of the Version 6 installation")->required();
  app.add_option("--lang", language, "Language code of the mapping file, e.g. de")->required();
  app.add_option("--codepage", codePage, "Code page of the data, e.g. 850")->required();
  app.add_option("files", files, "Files to convert (standard input when none)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);
    std::cerr << "v6conv: " << e.what() << "\nRun with --help for more information.\n";
    return 2;
  }

  Version6ToWideCharConverter converter;
  if (!converter.Init(v6Folder, language, codePage)) {
    PrintError(converter.LastInitReport().Message());
    return 1;
  }
  bool ok = true;
  if (files.empty()) {
    ok = ConvertStream(converter, stdin, "standard input");
  }
  for (const std::string& file : files) {
    std::FILE* input = std::fopen(file.c_str(), "rb");
    if (input == nullptr) {
      PrintError(file + ": " + std::strerror(errno));
      ok = false;
      continue;
    }
    ok = ConvertStream(converter, input, file) && ok;
    std::fclose(input);
  }
  if (std::fflush(stdout) != 0) {
    PrintError(std::string("standard output: ") + std::strerror(errno));
    ok = false;
  }
  return ok ? 0 : 1;
}
