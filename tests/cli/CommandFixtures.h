#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "TestSupport.h"

// What the command's end-to-end tests share on every platform; how the command is started is
// the platform's (CommandRunner.h on POSIX, windows/WindowsCommandRunner.h on Windows).
namespace v6conv::Testing {

struct CommandResult {
  int exitCode = -1;  // 128 + the signal's number when a signal ended it
  std::string out;    // standard output
  std::string err;    // standard error
  double cpuSeconds = 0;  // the processor time it took, user and system (POSIX)
};

// Version 6 text in code page 850, corrected by WorkFolder's mapping file, and its UTF-8.
extern const std::string kSampleText;
extern const std::string kSampleTextUtf8;

// A working folder with a small Version 6 installation (V6, language "de") and `inputs`, each
// holding kSampleText.
class WorkFolder : public Velmo::Version6::Testing::TempFolder {
 public:
  explicit WorkFolder(std::initializer_list<const char*> inputs = {"data/a.dat"});
};

// The options that choose an installation, a language and a code page (by default WorkFolder's
// installation and code page 850), then `arguments`.
std::vector<std::string> With(const std::vector<std::string>& arguments, const std::string& lang = "de",
                              const std::string& codePage = "850", const std::string& v6 = "V6");

std::string ReadWholeFile(const std::filesystem::path& path);

// Every file under `folder` that carries the command's temporary prefix ".v6conv-" in its name.
std::vector<std::string> TemporaryFiles(const std::filesystem::path& folder);

}  // namespace v6conv::Testing
