// Converts one Version 6 file to UTF-8 with the library's public class: the smallest complete
// use of it.
//
//   convert_file_to_utf8 <Version 6 folder> <language> <code page> <input> <output>
//   convert_file_to_utf8 samples/V6 de 850 samples/data/kunden_de.dat kunden.txt
//
// The whole file is read into memory; the v6conv command streams files of any size instead.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include <velmo/version6/Version6ToWideCharConverter.h>

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: " << argv[0] << " <Version 6 folder> <language> <code page> <input> <output>\n";
    return 2;
  }
  const char* const inputPath = argv[4];
  const char* const outputPath = argv[5];

  // Init reads <folder>/FONTS/V6DataToWideChar_<language>.ASC; the report says what went wrong.
  Velmo::Version6::Version6ToWideCharConverter converter;
  if (!converter.Init(argv[1], argv[2], std::atoi(argv[3]))) {
    std::cerr << converter.LastInitReport().Message() << '\n';
    return 1;
  }

  std::ifstream input(inputPath, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
  if (!input.is_open() || input.bad()) {
    std::cerr << inputPath << ": cannot be read\n";
    return 1;
  }

  // The bytes go in as a std::string; UTF-8 comes out. False only when a byte of the text stands
  // for half of a surrogate pair on its own, which UTF-8 cannot hold.
  std::string text;
  if (!converter.ConvertToUtf8(bytes, text)) {
    std::cerr << inputPath << ": holds a character that UTF-8 cannot represent\n";
    return 1;
  }

  std::ofstream output(outputPath, std::ios::binary);
  output.write(text.data(), static_cast<std::streamsize>(text.size()));
  output.close();
  if (!output) {
    std::cerr << outputPath << ": cannot be written\n";
    return 1;
  }
  return 0;
}
