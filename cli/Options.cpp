#include "cli/Options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "cli/CodePageNames.h"
#include "cli/Diagnostics.h"
#include "cli/platform/FileSystem.h"
#include "velmo/version6/CodePages.h"
#include "velmo/version6/MappingFile.h"
#include "velmo/version6/Unicode.h"

namespace v6conv {
namespace {

constexpr int kUsageError = 2;

// The names --encoding and --from take, for their error messages.
constexpr const char* kEncodingNames = "utf-8, utf-16le, utf-16be, utf-16";

constexpr const char* kDescription =
    "v6conv converts text stored by Version 6 (one byte per character, in a code page corrected by\n"
    "the installation's mapping file FONTS/V6DataToWideChar_<lang>.ASC) into Unicode, and back.";

constexpr const char* kExamples = R"(
Examples:
  v6conv --v6 /srv/V6 --lang de --codepage 850 kunden.dat
      converts one file and writes UTF-8 to standard output
  v6conv --v6 /srv/V6 --lang de --codepage cp850 kunden.dat -o kunden.txt
  v6conv --v6 /srv/V6 --lang ru --codepage koi8-r -r --out-dir /tmp/utf8 data/
      converts every file under data/ into the same names under /tmp/utf8
  v6conv --v6 /srv/V6 --lang de --codepage 850 --encoding utf-16le --bom kunden.dat -o kunden.txt
  v6conv --v6 /srv/V6 --lang de --codepage 850 --reverse kunden.txt -o kunden.dat
      converts UTF-8 (or UTF-16 with a byte-order mark) back to Version 6 bytes
  v6conv --v6 /srv/V6 --lang de --codepage 850 --reverse -f utf-16le - < kunden.txt
      reads UTF-16LE without a byte-order mark from standard input
  v6conv --v6 /srv/V6 --lang de --codepage 850 --show-table
  v6conv --v6 /srv/V6 --lang de --codepage 850 --check
  v6conv --list-codepages
  v6conv --detect kunden.dat lager.dat
      prints the code pages each file is most likely written in, best first
  v6conv --detect -r data/
      prints the likeliest code page of every file under data/, then how many files each has

The way back gives each character the byte that the converter's table holds for it. A file
converted and converted back gives its original bytes, except where the mapping file sends two
bytes to the same character: both come back as one of them (--check names such bytes).
Characters with no byte become the code page's default character and are counted in a
warning; --strict makes them an error. A character beyond U+FFFF counts as two code units.

Output files are written under a temporary name in the same folder, ".v6conv-" and six letters
or digits, and renamed when complete; a temporary file that a killed run left (SIGKILL, a crash)
carries such a name and may be removed. -o follows symbolic links as the shell's '>' does. An
input is never overwritten, nor a file that '>' could not write (read-only, or another user's),
nor another user's file in a sticky folder such as /tmp; a replaced file keeps its permissions,
without setuid, setgid and sticky bits. Any failure, running out of memory included, is an
error that leaves the old file as it was.
Standard output that is one of the inputs (v6conv f >> f) is refused before anything is written.
With -r, folders are walked whatever they hold, converting each file as the walk finds it: a
folder that cannot be read is reported and the rest converted; symbolic links to folders are not
followed, and FIFOs, sockets, devices and leftover temporary files are skipped, each with a
warning. An output folder inside the tree is not walked; the files it held before the run are
counted as skipped, with a warning. With --out-dir, -j N files are converted at once, each
still under a temporary name. Progress (file N of M, bytes, rate) is shown on a terminal, and a
run over several files ends with a summary line there.
Exit status: 0 success, 1 something failed, 2 bad usage.)";

// What every action but --list-codepages and --detect needs. CLI11 does not require them itself,
// as it would then refuse those two without them; --help marks them.
constexpr std::array<std::string_view, 3> kRequiredOptions = {"--v6", "--lang", "--codepage"};

std::optional<int> UsageError(const std::string& message) {
  PrintUsageError(message);
  return kUsageError;
}

// CLI11's help, with the required options in the usage line and marked in the list.
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App*, std::string name) const override {
    return "Usage: " + name + " --v6 DIR --lang CODE --codepage CP [OPTIONS] [FILE...]\n       " + name +
           " --list-codepages\n       " + name + " --detect [-r] [FILE...]\n";
  }
  std::string make_option_opts(const CLI::Option* option) const override {
    const bool required =
        std::any_of(kRequiredOptions.begin(), kRequiredOptions.end(),
                    [option](std::string_view name) { return option->check_lname(std::string(name.substr(2))); });
    return CLI::Formatter::make_option_opts(option) + (required ? " REQUIRED" : "");
  }
};

// The edit distance between two names: insertions, deletions, substitutions and swaps of
// neighbouring characters, each counting one.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> distance(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) distance[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) distance[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t substitution = distance[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      distance[i][j] = std::min({distance[i - 1][j] + 1, distance[i][j - 1] + 1, substitution});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        distance[i][j] = std::min(distance[i][j], distance[i - 2][j - 2] + 1);
      }
    }
  }
  return distance[a.size()][b.size()];
}

// The long option that an unknown option most likely meant ("--codepage" for "--code-page" or
// "-codepage"): the nearest by edit distance, dashes and any "=value" left aside, provided that
// at most half of the longer name differs; empty when no option is that near.
std::string NearestLongOption(const CLI::App& app, std::string_view unknown) {
  std::string_view name = unknown.substr(0, unknown.find('='));
  name.remove_prefix(std::min(name.find_first_not_of('-'), name.size()));
  std::string nearest;
  std::size_t nearestDistance = 0;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& candidate : option->get_lnames()) {
      // The distance is at least the difference in length: a name that long cannot be near.
      if (name.size() > 2 * candidate.size()) continue;
      const std::size_t distance = EditDistance(name, candidate);
      if (2 * distance <= std::max(name.size(), candidate.size()) && (nearest.empty() || distance < nearestDistance)) {
        nearest = "--" + candidate;
        nearestDistance = distance;
      }
    }
  }
  return nearest;
}

// "unknown option '--code-page' (did you mean --codepage?)", for every unknown option.
std::string UnknownOptionsMessage(const CLI::App& app, const std::vector<std::string>& unknown) {
  std::vector<std::string> described;
  for (const std::string& argument : unknown) {
    const std::string nearest = NearestLongOption(app, argument);
    described.push_back("'" + QuoteForMessage(argument) + "'" +
                        (nearest.empty() ? std::string() : " (did you mean " + nearest + "?)"));
  }
  return (unknown.size() == 1 ? "unknown option " : "unknown options ") + ListInWords(described);
}

// Why a language code cannot name a mapping file; empty when it can.
std::string LanguageCodeProblem(const std::string& language) {
  std::u16string code;
  if (language.empty()) return "the language code is empty";
  if (!Velmo::Version6::AppendUtf8AsUtf16(language, code)) {
    return "'" + QuoteForMessage(language) + "' is not valid UTF-8";
  }
  if (Velmo::Version6::IsUnsafeLanguageCode(code)) {
    return "'" + QuoteForMessage(language) + "' holds '\\', '/' or ':', which would lead out of the FONTS folder";
  }
  return {};
}

}  // namespace

std::optional<int> ParseOptions(int argc, char** argv, Options& options) {
  CLI::App app{kDescription, "v6conv"};
  app.footer(kExamples);
  app.formatter(std::make_shared<HelpFormatter>());
  app.get_formatter()->column_width(30);
  // Options begin with '-' on every system: CLI11 would take "/r" as -r on Windows, and refuse
  // a path such as /tmp/x as an unknown option.
  app.allow_windows_style_options(false);
  // Unknown options are answered here, with the option meant.
  app.allow_extras();

  std::string codePageText;
  bool reverse = false;
  bool showTable = false;
  bool check = false;
  bool listCodePages = false;
  bool detect = false;

  std::string encodingName;
  std::string inputEncodingName;
  app.set_version_flag("--version", std::string("v6conv ") + V6CONV_VERSION, "Print the version and exit");
  app.add_option("--v6", options.v6Folder, "Folder of the Version 6 installation")->option_text("DIR");
  app.add_option("--lang", options.language, "Language code of the mapping file, e.g. de")->option_text("CODE");
  app.add_option("--codepage", codePageText,
                 "Code page of the Version 6 data: a number or a name (850, cp850, ibm850, windows-1252, koi8-r, "
                 "iso-8859-15; see --list-codepages)")
      ->option_text("CP");
  app.add_option("files", options.inputs,
                 "Files (or, with -r, folders) to convert; standard input when none, or where '-' stands");
  app.add_option("-o,--output", options.outputFile, "Write the one input's result to FILE ('-': standard output)")
      ->option_text("FILE");
  app.add_option("--out-dir", options.outputFolder, "Write each result under its input's name into DIR, which is "
                 "created when missing")->option_text("DIR");
  app.add_flag("-r,--recursive", options.recursive,
               "Convert the files in folders given as input, mirroring their folders under --out-dir "
               "(links to folders and entries that are not files are skipped with a warning)");
  std::optional<unsigned> jobs;
  app.add_option("-j,--jobs", jobs,
                 "Convert N files at once (with --out-dir; default: the processors this process may use)")
      ->option_text("N");
  app.add_option("-t,--encoding", encodingName,
                 "Output encoding: utf-8 (default), utf-16le, utf-16be, or utf-16 (little-endian with a byte-order "
                 "mark)")
      ->option_text("ENC");
  app.add_option("-f,--from", inputEncodingName,
                 "With --reverse, the input's encoding: utf-8, utf-16le, utf-16be, for text without a byte-order mark "
                 "(default: the byte-order mark, else UTF-8)")
      ->option_text("ENC");
  app.add_flag("--bom", options.byteOrderMark, "Start the output with a byte-order mark");
  app.add_flag("--reverse", reverse, "Convert Unicode text back to Version 6 bytes");
  app.add_flag("--strict", options.strict, "With --reverse: fail on characters that have no byte");
  app.add_flag("--show-table", showTable,
               "Print the 256 byte -> character entries the converter uses, marking those the mapping file changed");
  app.add_flag("--check", check, "Check the mapping file; exit status 1 when it has errors");
  app.add_flag("-l,--list,--list-codepages", listCodePages, "List the supported code pages");
  app.add_flag("--detect", detect,
               "For each file, print the code pages it is most likely written in, best first: number, confidence, "
               "language, name (with -r: the best for each file in the folders, then a summary by code page)");
  app.add_flag("-q,--quiet", options.quiet, "No warnings; no progress or summary line unless asked for");
  app.add_flag("--verbose", options.verbose, "End every run with a summary line: files converted, failed, skipped, "
               "bytes, time");
  bool progress = false;
  bool noProgress = false;
  app.add_flag("--progress", progress, "Show progress (file N of M, bytes, rate) on standard error also when it is "
               "not a terminal");
  app.add_flag("--no-progress", noProgress, "Never show progress");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);
    // CLI11's messages hold the arguments as given.
    return UsageError(QuoteForMessage(error.what()));
  }
  if (const std::vector<std::string> unknown = app.remaining(); !unknown.empty()) {
    return UsageError(UnknownOptionsMessage(app, unknown));
  }

  if (jobs && (*jobs < 1 || *jobs > kMostJobs)) {
    return UsageError("--jobs: give 1 to " + std::to_string(kMostJobs) + " files at once");
  }
  options.jobs = jobs ? *jobs : std::min(UsableProcessorCount(), kMostJobs);
  if (progress && noProgress) return UsageError("--progress and --no-progress exclude one another");
  if (progress || noProgress) options.progress = progress;
  const bool outputGiven = app.count("--output") > 0;
  if (outputGiven && options.outputFile.empty()) return UsageError("-o: the file name is empty");
  if (options.outputFile == "-") options.outputFile.clear();  // standard output, as iconv has it
  if (app.count("--out-dir") > 0 && options.outputFolder.empty()) {
    return UsageError("--out-dir: the folder name is empty");
  }
  const bool encodingGiven = app.count("--encoding") > 0;
  const bool inputEncodingGiven = app.count("--from") > 0;
  const int inspections = int{showTable} + int{check} + int{listCodePages};
  const bool conversionOptionsBesidesRecursive = outputGiven || !options.outputFolder.empty() || jobs.has_value() ||
                                                 encodingGiven || options.byteOrderMark || reverse || options.strict ||
                                                 inputEncodingGiven;
  const bool conversionOptions = conversionOptionsBesidesRecursive || options.recursive;
  const bool converting = !options.inputs.empty() || conversionOptions;
  if (inspections > 1) return UsageError("--show-table, --check and --list-codepages exclude one another");
  if (inspections == 1 && converting) {
    return UsageError("--show-table, --check and --list-codepages take no files and no conversion options");
  }
  if (reverse && (encodingGiven || options.byteOrderMark)) {
    return UsageError("--encoding and --bom are for the way to Unicode, not for --reverse");
  }
  if (options.strict && !reverse) return UsageError("--strict needs --reverse");
  if (inputEncodingGiven && !reverse) return UsageError("--from needs --reverse (Version 6 text is bytes)");
  if (options.recursive && options.outputFolder.empty() && !detect) return UsageError("-r needs --out-dir");
  if (outputGiven && !options.outputFolder.empty()) {
    return UsageError("-o and --out-dir exclude one another");
  }

  if (detect) {
    if (inspections > 0 || conversionOptionsBesidesRecursive ||
        app.count("--v6") + app.count("--lang") + app.count("--codepage") > 0) {
      return UsageError("--detect takes files and -r, and no other options");
    }
    options.action = Action::Detect;
    std::replace(options.inputs.begin(), options.inputs.end(), std::string("-"), std::string());
    return std::nullopt;
  }
  if (listCodePages) {
    options.action = Action::ListCodePages;
    return std::nullopt;
  }
  options.action = showTable ? Action::ShowTable : check ? Action::Check : reverse ? Action::Reverse : Action::Convert;
  std::vector<std::string> missing;
  for (const std::string_view required : kRequiredOptions) {
    if (app.count(std::string(required)) == 0) missing.emplace_back(required);
  }
  if (!missing.empty()) {
    return UsageError(ListInWords(missing) + (missing.size() == 1 ? " is required" : " are required"));
  }
  if (options.v6Folder.empty()) return UsageError("--v6: the folder name is empty");
  if (std::u16string folder; !Velmo::Version6::AppendUtf8AsUtf16(options.v6Folder, folder)) {
    return UsageError("--v6: '" + QuoteForMessage(options.v6Folder) + "' is not valid UTF-8");
  }
  if (const std::string problem = LanguageCodeProblem(options.language); !problem.empty()) {
    return UsageError("--lang: " + problem);
  }
  const std::optional<std::int32_t> codePage = ParseCodePage(codePageText);
  if (!codePage) {
    return UsageError("--codepage: unknown code page '" + QuoteForMessage(codePageText) + "' (see --list-codepages)");
  }
  if (Velmo::Version6::FindCodePage(*codePage) == nullptr) {
    return UsageError("--codepage: code page " + std::to_string(*codePage) +
                      " is not supported (see --list-codepages)");
  }
  options.codePage = *codePage;

  if (encodingGiven) {
    const std::optional<UnicodeEncoding> encoding = ParseEncodingName(encodingName);
    if (!encoding) {
      return UsageError("--encoding: '" + QuoteForMessage(encodingName) + "' is not one of " + kEncodingNames);
    }
    options.encoding = *encoding == UnicodeEncoding::Utf8      ? OutputEncoding::Utf8
                       : *encoding == UnicodeEncoding::Utf16BE ? OutputEncoding::Utf16BE
                                                               : OutputEncoding::Utf16LE;
    options.byteOrderMark = options.byteOrderMark || *encoding == UnicodeEncoding::Utf16;
  }
  if (inputEncodingGiven) {
    options.inputEncoding = ParseEncodingName(inputEncodingName);
    if (!options.inputEncoding) {
      return UsageError("--from: '" + QuoteForMessage(inputEncodingName) + "' is not one of " + kEncodingNames);
    }
  }
  // An empty name (an unset shell variable, say) is no file; within the command it stands for
  // standard input, which '-' names.
  if (std::find(options.inputs.begin(), options.inputs.end(), std::string()) != options.inputs.end()) {
    return UsageError("a file name is empty ('-' stands for standard input)");
  }
  // '-' stands for standard input, which has no name to put under --out-dir and can be read once.
  const auto standardInputs = std::count(options.inputs.begin(), options.inputs.end(), "-");
  if (standardInputs > 1) return UsageError("'-' (standard input) can be given only once");
  if (standardInputs > 0 && !options.outputFolder.empty()) {
    return UsageError("'-' (standard input) has no name to write under --out-dir; use -o");
  }
  std::replace(options.inputs.begin(), options.inputs.end(), std::string("-"), std::string());
  if (!options.outputFile.empty() && options.inputs.size() > 1) {
    return UsageError("-o takes one input; use --out-dir for several");
  }
  if (!options.outputFolder.empty() && options.inputs.empty()) {
    return UsageError("--out-dir needs input files");
  }
  return std::nullopt;
}

}  // namespace v6conv
