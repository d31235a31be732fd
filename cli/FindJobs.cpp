#include "cli/FindJobs.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Diagnostics.h"
#include "cli/OutputFile.h"
#include "cli/PathText.h"
#include "cli/platform/FileSystem.h"

namespace v6conv {
namespace {

namespace fs = std::filesystem;

// Why a tree entry is not converted; empty for a file to convert (a regular file, a link to
// one, or a dangling link that opening reports).
std::string ReasonToSkip(const fs::path& path, const EntryType& type) {
  if (OutputFile::IsTemporaryName(PathText(path.filename()))) {
    return "a temporary file that an interrupted run of v6conv left (it may be removed)";
  }
  switch (type.kind) {
    case EntryKind::LinkToFolder:
      return type.name + " (-r does not follow them; give the folder itself to convert it)";
    case EntryKind::Other:
      return type.name + ", not a regular file (name it on the command line to convert it)";
    case EntryKind::File:
    case EntryKind::Folder:
      break;
  }
  return {};
}

// The names in one folder, in name order (so that runs over the same tree go the same way),
// kept packed: a name costs its length and five bytes. Read when the walk enters the folder, so
// that files the run writes into it later are never taken for inputs.
class FolderNames {
 public:
  // False, with `error` set, when reading stopped early; the names read until then are kept.
  bool Read(const fs::path& folder, std::string& error) {
    const bool read = ReadFolderNames(folder, [this](std::string_view name) {
      starts_.push_back(static_cast<std::uint32_t>(names_.size()));
      names_ += name;
      names_ += '\0';
    }, error);
    std::sort(starts_.begin(), starts_.end(), [this](std::uint32_t a, std::uint32_t b) { return Name(a) < Name(b); });
    return read;
  }

  bool AtEnd() const { return next_ == starts_.size(); }
  std::string_view Next() { return Name(starts_[next_++]); }

 private:
  std::string_view Name(std::uint32_t start) const { return names_.c_str() + start; }

  std::string names_;  // each ended by '\0'
  std::vector<std::uint32_t> starts_;
  std::size_t next_ = 0;
};

// Walks one folder given with -r, depth first, handing each regular file to `found` with its path
// relative to the top. Holds one path and the names of the folders it is in: memory grows with
// the depth and the size of those folders, never with the number of files walked. A folder that
// cannot be read is reported and the walk goes on with the others. The output folder is not
// walked, so that a run does not convert its own results.
class TreeWalk {
 public:
  using FileFound = std::function<void(const std::string& path, std::string_view relative)>;

  TreeWalk(const fs::path& top, const OutputGuard& guard, RunTally& tally, FileFound found)
      : top_(PathText(top)), guard_(guard), tally_(tally), found_(std::move(found)) {}

  void Walk() {
    path_ = top_;
    Enter();
    relativeStart_ = path_.size() + (path_.ends_with('/') ? 0 : 1);
    while (!levels_.empty()) {
      Level& level = levels_.back();
      if (level.names.AtEnd()) {
        levels_.pop_back();
        continue;
      }
      path_.resize(level.pathLength);
      if (!path_.ends_with('/')) path_ += '/';
      path_ += level.names.Next();
      Visit();
    }
  }

  // Walks without converting or reporting anything: the number of entries other than folders.
  std::uint64_t CountFiles() {
    counting_ = true;
    Walk();
    return counted_;
  }

 private:
  struct Level {
    FolderNames names;
    std::size_t pathLength;  // of the folder's path
  };

  void Enter() {
    Level level{{}, path_.size()};
    std::string error;
    if (!level.names.Read(PathFromUtf8(path_), error) && !counting_) {
      PrintError(QuoteForMessage(path_) + ": cannot read the folder: " + error);
      ++tally_.failed;
    }
    levels_.push_back(std::move(level));
  }

  void Visit() {
    const fs::path path = PathFromUtf8(path_);
    const EntryType type = TypeOf(path);
    if (type.kind == EntryKind::Folder) {
      const std::optional<FileIdentity> identity = IdentityOf(path);
      if (identity && guard_.IsOutputFolder(*identity)) {
        if (!counting_) SkipOutputFolder();
      } else {
        Enter();
      }
      return;
    }
    if (counting_) {
      ++counted_;
      return;
    }
    if (const std::string reason = ReasonToSkip(path, type); !reason.empty()) {
      PrintWarning(QuoteForMessage(path_) + ": skipped: " + reason);
      ++tally_.skipped;
      return;
    }
    const std::string_view relative = std::string_view(path_).substr(relativeStart_);
    if (const std::string problem = WhyNoOutputFor(relative); !problem.empty()) {
      PrintError(QuoteForMessage(path_) + ": not converted: " + problem);
      ++tally_.failed;
      return;
    }
    found_(path_, relative);
  }

  // The output folder lies in the tree: what it held before the run is not converted (its
  // results would land in it again, and again at the next run), but counted and named.
  void SkipOutputFolder() {
    const std::uint64_t earlier = guard_.OutputFolderFilesBeforeRun();
    if (earlier == 0) return;
    PrintWarning(QuoteForMessage(path_) + ": skipped: the output folder (--out-dir) lies in the tree being converted; the " +
                 std::to_string(earlier) + " file(s) it held before this run are not converted");
    tally_.skipped += earlier;
  }

  const std::string top_;
  const OutputGuard& guard_;
  RunTally& tally_;
  const FileFound found_;
  std::string path_;  // of the entry being visited
  std::size_t relativeStart_ = 0;
  std::vector<Level> levels_;
  bool counting_ = false;
  std::uint64_t counted_ = 0;
};

}  // namespace

void FindJobs(const Options& options, const OutputGuard& guard, RunTally& tally,
              const std::function<void(ConversionJob&&)>& take) {
  std::uint64_t number = 0;
  const auto numbered = [&](fs::path input, fs::path output, fs::path outputInFolder = {}, bool foundInTree = false) {
    ConversionJob job;
    job.input = std::move(input);
    job.output = std::move(output);
    job.outputInFolder = std::move(outputInFolder);
    job.foundInTree = foundInTree;
    job.number = ++number;
    take(std::move(job));
  };
  if (options.inputs.empty()) {
    numbered({}, PathFromUtf8(options.outputFile));
    return;
  }
  const fs::path outputFolder = PathFromUtf8(options.outputFolder);
  for (const std::string& inputText : options.inputs) {
    const fs::path input = PathFromUtf8(inputText);
    if (IsFolder(input)) {
      if (options.recursive) {
        TreeWalk(input, guard, tally, [&](const std::string& path, std::string_view relative) {
          const fs::path inFolder = PathFromUtf8(relative);
          numbered(PathFromUtf8(path), outputFolder / inFolder, inFolder, true);
        }).Walk();
      } else {
        PrintError(QuoteForMessage(input) + ": is a folder (use -r with --out-dir to convert the files in it)");
        ++tally.failed;
      }
    } else if (!outputFolder.empty()) {
      numbered(input, outputFolder / input.filename(), input.filename());
    } else {
      numbered(input, PathFromUtf8(options.outputFile));
    }
  }
}

std::uint64_t CountFilesInTree(const fs::path& folder, const OutputGuard& guard) {
  RunTally uncounted;
  return TreeWalk(folder, guard, uncounted, nullptr).CountFiles();
}

}  // namespace v6conv
