// Converts a fixed text through the C++ class. Usage: consumer_cpp <Version 6 folder>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include <velmo/version6/Unicode.h>
#include <velmo/version6/Version6ToWideCharConverter.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  Velmo::Version6::Version6ToWideCharConverter converter;
  if (!converter.Init(argv[1], "de", 850)) {
    std::cerr << converter.LastInitReport().Message() << '\n';
    return 1;
  }
  const std::vector<std::uint8_t> text = {'G', 'r', 0x81, 0xE1, 'e', ' ', 21};  // 21: section sign by mapping
  std::u16string converted;
  std::string utf8;
  if (!converter.Convert(text, converted) || !Velmo::Version6::AppendUtf16AsUtf8(converted, utf8)) return 1;
  std::cout << utf8 << '\n';
  return utf8 == "Gr\xC3\xBC\xC3\x9F" "e \xC2\xA7" ? 0 : 1;
}
