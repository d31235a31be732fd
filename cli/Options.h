#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/TextEncoding.h"

namespace v6conv {

// The most files that -j converts at once.
constexpr unsigned kMostJobs = 256;

enum class Action { Convert, Reverse, ShowTable, Check, ListCodePages, Detect };

struct Options {
  Action action = Action::Convert;
  std::string v6Folder;
  std::string language;
  std::int32_t codePage = 0;
  std::vector<std::string> inputs;  // none: standard input; an empty name ('-') stands for it too
  std::string outputFile;           // -o; empty: standard output (also for '-o -')
  std::string outputFolder;         // --out-dir
  bool recursive = false;
  unsigned jobs = 1;  // -j: files converted at once (with --out-dir); by default the usable processors
  OutputEncoding encoding = OutputEncoding::Utf8;
  bool byteOrderMark = false;
  bool strict = false;
  std::optional<UnicodeEncoding> inputEncoding;  // --from, for --reverse; none: byte-order mark or UTF-8
  // What the command says on standard error besides errors.
  bool quiet = false;            // -q: no warnings, and no progress or summary unless asked for
  bool verbose = false;          // --verbose: a summary line after every run
  std::optional<bool> progress;  // --progress, --no-progress; unset: on a terminal
};

// Reads the command line into `options`. Returns the exit status when the command should stop
// at once: 0 after --help or --version, 2 for bad usage (after a message and a one-line hint).
std::optional<int> ParseOptions(int argc, char** argv, Options& options);

}  // namespace v6conv
