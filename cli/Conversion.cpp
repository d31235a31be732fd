#include "cli/Conversion.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/CodePageGuard.h"
#include "cli/Diagnostics.h"
#include "cli/OutputFile.h"
#include "cli/PathText.h"
#include "cli/Progress.h"
#include "cli/TextEncoding.h"
#include "cli/platform/Console.h"
#include "cli/platform/FileSystem.h"
#include "velmo/version6/CodePages.h"

namespace v6conv {
namespace {

using Velmo::Version6::ReverseStats;
using Velmo::Version6::Version6ToWideCharConverter;

constexpr std::size_t kChunkSize = 64 * 1024;

// Turns one input's bytes into output bytes, a piece at a time.
class ChunkConverter {
 public:
  virtual ~ChunkConverter() = default;
  // Appends the result for `bytes` to `out`; `atEnd` says that no more input follows. On
  // failure `error` says what went wrong, naming the position in the input.
  virtual bool Convert(std::string_view bytes, bool atEnd, std::string& out, std::string& error) = 0;
  // Reports what the finished conversion should tell the user about `inputName`.
  virtual void ReportWarnings(const std::string& /*inputName*/) const {}
};

// Version 6 bytes to Unicode in the chosen encoding.
class ToUnicode final : public ChunkConverter {
 public:
  // `guardedCodePage`: the code page whose CodePageGuard looks at the input; none for no guard.
  ToUnicode(const Version6ToWideCharConverter& converter, OutputEncoding encoding, bool byteOrderMark,
            std::optional<std::int32_t> guardedCodePage)
      : converter_(converter), encoding_(encoding), byteOrderMark_(byteOrderMark) {
    converter_.GetByteToCodeUnitTable(table_);
    if (guardedCodePage) guard_.emplace(*guardedCodePage);
  }

  bool Convert(std::string_view bytes, bool atEnd, std::string& out, std::string& error) override {
    if (guard_) guard_->Look(bytes);
    if (byteOrderMark_) out += ByteOrderMark(encoding_);
    byteOrderMark_ = false;
    // A byte that gives a high surrogate at the end of a piece waits for the next piece, whose
    // first byte may give the low one.
    std::string_view piece = bytes;
    if (!heldBack_.empty()) {
      joined_.assign(heldBack_).append(bytes);
      piece = joined_;
      heldBack_.clear();
    }
    if (!atEnd && !piece.empty() && IsHighSurrogate(table_[static_cast<std::uint8_t>(piece.back())])) {
      heldBack_ = piece.back();
      piece.remove_suffix(1);
    }
    const std::span source(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size());
    if (encoding_ == OutputEncoding::Utf8 && converter_.ConvertToUtf8(source, encoded_)) {
      out += encoded_;
    } else {
      // UTF-16 output, or UTF-8 that failed: the code units tell which one cannot be encoded.
      converter_.Convert(source, converted_);
      std::size_t failedAt = 0;
      if (!Encode(converted_, encoding_, out, failedAt)) {
        error = "byte " + std::to_string(offset_ + failedAt) + ": the mapping file gives a lone surrogate (" +
                CodePointName(converted_[failedAt]) + ") here, which UTF-8 cannot hold (UTF-16 output can)";
        return false;
      }
    }
    offset_ += piece.size();
    return true;
  }

  void ReportWarnings(const std::string& inputName) const override {
    if (!guard_) return;
    if (const std::string doubt = guard_->Doubt(); !doubt.empty()) PrintWarning(inputName + ": " + doubt);
  }

 private:
  const Version6ToWideCharConverter& converter_;
  OutputEncoding encoding_;
  bool byteOrderMark_;
  std::optional<CodePageGuard> guard_;
  std::array<char16_t, 256> table_{};
  std::string heldBack_;  // at most one byte
  std::string joined_;
  std::string encoded_;
  std::u16string converted_;
  std::uint64_t offset_ = 0;  // input bytes converted before this piece
};

// Unicode text back to Version 6 bytes.
class ToVersion6 final : public ChunkConverter {
 public:
  ToVersion6(const Version6ToWideCharConverter& converter, const Options& options)
      : converter_(converter), codePage_(options.codePage), strict_(options.strict), decoder_(options.inputEncoding) {}

  bool Convert(std::string_view bytes, bool atEnd, std::string& out, std::string& error) override {
    units_.clear();
    if (!decoder_.Decode(bytes, atEnd, units_)) {
      error = "byte " + std::to_string(decoder_.ErrorOffset()) + ": " + decoder_.ErrorText();
      return false;
    }
    ReverseStats stats;
    converter_.ConvertToVersion6(units_, converted_, &stats);
    if (stats.unrepresentable > 0 && unrepresentable_ == 0) {
      Advance(stats.firstUnrepresentable);
      first_ = CharacterAt(stats.firstUnrepresentable) + " at line " + std::to_string(line_) + ", column " +
               std::to_string(column_ + 1);
      if (strict_) {
        error = first_ + " has no byte in code page " + std::to_string(codePage_);
        return false;
      }
    } else if (unrepresentable_ == 0) {
      Advance(units_.size());
    }
    unrepresentable_ += stats.unrepresentable;
    out += converted_;
    return true;
  }

  void ReportWarnings(const std::string& inputName) const override {
    if (unrepresentable_ == 0) return;
    const Velmo::Version6::CodePageInfo* codePage = Velmo::Version6::FindCodePage(codePage_);
    const std::string defaultChar = ByteName(codePage != nullptr ? codePage->defaultChar : 0);
    PrintWarning(inputName + ": " + std::to_string(unrepresentable_) + " character(s) have no byte in code page " +
                 std::to_string(codePage_) + " and became the default character " + defaultChar + "; the first is " +
                 first_ + " (--strict makes this an error)");
  }

 private:
  // Moves the line and column past the first `count` code units of this piece.
  void Advance(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (units_[i] == u'\n') {
        ++line_;
        column_ = 0;
      } else if (!IsLowSurrogate(units_[i])) {
        ++column_;
      }
    }
  }

  std::string CharacterAt(std::size_t index) const {
    const char16_t unit = units_[index];
    if (IsHighSurrogate(unit) && index + 1 < units_.size() && IsLowSurrogate(units_[index + 1])) {
      return CodePointName(Velmo::Version6::CombineSurrogates(unit, units_[index + 1]));
    }
    return CodePointName(unit);
  }

  const Version6ToWideCharConverter& converter_;
  std::int32_t codePage_;
  bool strict_;
  UnicodeDecoder decoder_;
  std::u16string units_;
  std::string converted_;
  std::uint64_t unrepresentable_ = 0;
  std::string first_;  // the first unrepresentable character and where it is
  std::uint64_t line_ = 1;
  std::uint64_t column_ = 0;  // characters before the current one on its line
};

using FileCloser = int (*)(std::FILE*);

// Streams one input through `chunkConverter` into `output`; reports any failure.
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

// `standardOutputStarted` keeps a byte-order mark from being repeated when several inputs go to
// standard output.
bool RunJob(const Version6ToWideCharConverter& converter, const Options& options, const ConversionJob& job,
            bool& standardOutputStarted, Progress& progress, RunTally& tally) {
  const std::string inputName = job.input.empty() ? std::string("standard input") : QuoteForMessage(job.input);
  const std::string outputName = job.output.empty() ? std::string("standard output") : QuoteForMessage(job.output);

  std::unique_ptr<std::FILE, FileCloser> openedInput(nullptr, std::fclose);
  std::FILE* input = stdin;
  if (!job.input.empty()) {
    std::string error;
    openedInput.reset(OpenInput(job.input, job.foundInTree, error));
    if (!openedInput) {
      PrintError(inputName + ": " + error);
      return false;
    }
    input = openedInput.get();
  }

  OutputFile output;
  std::string error;
  if (!job.output.empty()) {
    const bool created = options.outputFolder.empty()
                             ? output.Create(job.output, error)
                             : output.CreateInFolder(PathFromUtf8(options.outputFolder), job.outputInFolder,
                                                     job.replaces, error);
    if (!created) {
      PrintError(outputName + ": " + error);
      return false;
    }
  }

  std::unique_ptr<ChunkConverter> chunkConverter;
  if (options.action == Action::Reverse) {
    chunkConverter = std::make_unique<ToVersion6>(converter, options);
  } else {
    const bool byteOrderMark = options.byteOrderMark && (!job.output.empty() || !standardOutputStarted);
    // With warnings off (-q) the guard's judgement would go unsaid: it is not made.
    const auto guardedCodePage = options.quiet ? std::nullopt : std::optional<std::int32_t>(options.codePage);
    chunkConverter = std::make_unique<ToUnicode>(converter, options.encoding, byteOrderMark, guardedCodePage);
    if (job.output.empty()) standardOutputStarted = true;
  }
  if (!Stream(input, job.number, inputName, *chunkConverter, output, outputName, progress, tally)) return false;
  chunkConverter->ReportWarnings(inputName);
  return true;
}

// Progress and the summary are shown by default where standard error is a terminal, unless -q.
bool TalksOnTerminal(const Options& options) { return !options.quiet && IsTerminal(StandardStream::Error); }

// Progress is drawn where --progress asks for it, or by default where standard error is a
// terminal that converted text does not go to as well.
bool ShowsProgress(const Options& options, bool toStandardOutput) {
  if (options.progress) return *options.progress;
  return TalksOnTerminal(options) && !(toStandardOutput && IsTerminal(StandardStream::Output));
}

// The summary ends a run over several inputs on a terminal, and every run with --verbose.
bool ShowsSummary(const Options& options, const RunTally& tally) {
  if (options.verbose) return true;
  return TalksOnTerminal(options) && tally.converted + tally.failed + tally.skipped > 1;
}

// The run's number of files where no walk has to find them: each input that is not a folder.
std::optional<std::size_t> FileCountBeforeWalking(const Options& options) {
  if (options.inputs.empty()) return 1;
  std::size_t count = 0;
  for (const std::string& input : options.inputs) {
    if (!input.empty() && IsFolder(PathFromUtf8(input))) {
      if (options.recursive) return std::nullopt;
    } else {
      ++count;
    }
  }
  return count;
}

// Runs jobs on a number of threads, fed through a queue a few jobs long: the walk that finds
// them stays a little ahead, and memory stays bounded. With one thread, each job runs on the
// caller's thread as it is submitted, so that the run goes exactly in order.
class JobPool {
 public:
  using Run = std::function<void(const ConversionJob&)>;

  JobPool(unsigned threads, Run run) : run_(std::move(run)), capacity_(2 * std::size_t{threads}) {
    if (threads == 1) return;
    threads_.reserve(threads);
    try {
      for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // No more threads to be had (a cap on memory or processes): the run goes on with those
      // that started, or on the caller's thread alone.
    }
  }

  ~JobPool() { Close(); }
  JobPool(const JobPool&) = delete;
  JobPool& operator=(const JobPool&) = delete;

  // Waits while the queue is full. Rethrows what a job threw (such as std::bad_alloc), which
  // stops the run.
  void Submit(ConversionJob&& job) {
    if (threads_.empty()) {
      run_(job);
      return;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < capacity_ || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    queue_.push_back(std::move(job));
    changed_.notify_all();
  }

  // Waits until every job submitted has run; rethrows what a job threw.
  void Finish() {
    Close();
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  void Work() {
    for (;;) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return !queue_.empty() || closed_ || failure_; });
      if (queue_.empty() || failure_) return;
      const ConversionJob job = std::move(queue_.front());
      queue_.pop_front();
      changed_.notify_all();
      lock.unlock();
      try {
        run_(job);
      } catch (...) {
        lock.lock();
        if (!failure_) failure_ = std::current_exception();
        changed_.notify_all();
        return;
      }
    }
  }

  void Close() {
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

  const Run run_;
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<ConversionJob> queue_;
  bool closed_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;
};

// Finds the run's jobs and runs them, `threads` at once.
void RunAll(const Version6ToWideCharConverter& converter, const Options& options, OutputGuard& guard,
            unsigned threads, Progress& progress, RunTally& tally) {
  bool standardOutputStarted = false;  // used by one thread: standard output takes one job at a time
  JobPool pool(threads, [&](const ConversionJob& job) {
    progress.Begin(job.number);
    const bool written = RunJob(converter, options, job, standardOutputStarted, progress, tally);
    progress.End(job.number);
    guard.Done(job, written);
    ++(written ? tally.converted : tally.failed);
  });
  // Outputs are checked in the order of the jobs, before they run at once: of two jobs with one
  // output, the first writes it.
  FindJobs(options, guard, tally, [&](ConversionJob&& job) {
    progress.Found();
    std::string problem;
    if (guard.MayWrite(job, problem)) {
      pool.Submit(std::move(job));
    } else {
      PrintError(QuoteForMessage(job.output) + ": " + problem);
      ++tally.failed;
    }
  });
  progress.AllFound();
  pool.Finish();
}

}  // namespace

bool RunJobs(const Version6ToWideCharConverter& converter, const Options& options, RunTally& tally) {
  const bool toStandardOutput = options.outputFile.empty() && options.outputFolder.empty();
  SetStandardOutputText(options.action == Action::Reverse             ? StandardOutputText::CodePageBytes
                        : options.encoding == OutputEncoding::Utf16LE ? StandardOutputText::Utf16LE
                        : options.encoding == OutputEncoding::Utf16BE ? StandardOutputText::Utf16BE
                                                                      : StandardOutputText::Utf8);
  if (MakeOutputFolder(options)) {
    OutputGuard guard(options);
    std::string problem;
    if (toStandardOutput && !guard.MayWriteStandardOutput(problem)) {
      PrintError(problem);
      ++tally.failed;
    } else {
      // Standard output takes one result after the other; files under --out-dir are written at once.
      const std::optional<std::size_t> fileCount = FileCountBeforeWalking(options);
      unsigned threads = options.outputFolder.empty() ? 1 : options.jobs;
      if (fileCount) threads = static_cast<unsigned>(std::clamp<std::size_t>(*fileCount, 1, threads));
      std::uint64_t openFileLimit = 0;
      if (const unsigned fitting = JobsWithinOpenFileLimit(threads, openFileLimit); fitting < threads) {
        PrintWarning("-j " + std::to_string(threads) + ": only " + std::to_string(fitting) +
                     " file(s) at once fit in the limit of " + std::to_string(openFileLimit) +
                     " open files (ulimit -n)");
        threads = fitting;
      }
      Progress progress(fileCount, ShowsProgress(options, toStandardOutput));
      RunAll(converter, options, guard, threads, progress, tally);
    }
  } else {
    ++tally.failed;
  }
  if (ShowsSummary(options, tally)) {
    std::cerr << "v6conv: " + SummaryLine(tally, std::chrono::steady_clock::now() - tally.started) + "\n";
  }
  return tally.failed == 0;
}

}  // namespace v6conv
