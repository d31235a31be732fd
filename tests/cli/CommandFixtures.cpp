#include "CommandFixtures.h"

#include <fstream>
#include <iterator>

namespace v6conv::Testing {

using Velmo::Version6::Testing::Utf8;
using Velmo::Version6::Testing::Utf8Path;

const std::string kSampleText = "M\x81ller \x15 9\xD5\n";
const std::string kSampleTextUtf8 = "M\xC3\xBCller \xC2\xA7 9\xE2\x82\xAC\n";

WorkFolder::WorkFolder(std::initializer_list<const char*> inputs) {
  Write("V6/FONTS/V6DataToWideChar_de.ASC", "21\t167\n213\t8364\n");
  for (const char* input : inputs) Write(Utf8Path(input), kSampleText);
}

std::vector<std::string> With(const std::vector<std::string>& arguments, const std::string& lang,
                              const std::string& codePage, const std::string& v6) {
  std::vector<std::string> all = {"--v6", v6, "--lang", lang, "--codepage", codePage};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return all;
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> TemporaryFiles(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (Utf8(entry.path().filename()).find(".v6conv-") != std::string::npos) found.push_back(Utf8(entry.path()));
  }
  return found;
}

}  // namespace v6conv::Testing
