#include "cli/ChunkConverters.h"

#include <cstdint>
#include <optional>
#include <span>

#include "cli/CodePageGuard.h"
#include "cli/Diagnostics.h"
#include "cli/TextEncoding.h"
#include "velmo/version6/CodePages.h"
#include "velmo/version6/StreamConverter.h"

namespace v6conv {
namespace {

using Velmo::Version6::ReverseStats;
using Velmo::Version6::StreamConverter;
using Velmo::Version6::Version6ToWideCharConverter;

// Version 6 bytes to Unicode in the chosen encoding, through the library's stream: a surrogate
// pair cut between two pieces is still one character.
class ToUnicode final : public ChunkConverter {
 public:
  // `guardedCodePage`: the code page whose CodePageGuard looks at the input; none for no guard.
  ToUnicode(const Version6ToWideCharConverter& converter, OutputEncoding encoding, bool byteOrderMark,
            std::optional<std::int32_t> guardedCodePage)
      : stream_(converter), encoding_(encoding), byteOrderMark_(byteOrderMark) {
    if (guardedCodePage) guard_.emplace(*guardedCodePage);
  }

  bool Convert(std::string_view bytes, bool atEnd, std::string& out, std::string& error) override {
    if (guard_) guard_->Look(bytes);
    if (byteOrderMark_) out += ByteOrderMark(encoding_);
    byteOrderMark_ = false;
    // The parts begin with the byte the stream held back from the piece before, if any.
    const std::uint64_t partsOffset = offset_ - (stream_.State().holdsByte ? 1 : 0);
    const StreamConverter::Parts parts =
        stream_.Next(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), atEnd);
    if (encoding_ == OutputEncoding::Utf8 && stream_.ConvertToUtf8(parts, encoded_)) {
      out += encoded_;
    } else {
      // UTF-16 output, or UTF-8 that failed: the code units tell which one cannot be encoded.
      stream_.Convert(parts, converted_);
      std::size_t failedAt = 0;
      if (!Encode(converted_, encoding_, out, failedAt)) {
        error = "byte " + std::to_string(partsOffset + failedAt) + ": the mapping file gives a lone surrogate (" +
                CodePointName(converted_[failedAt]) + ") here, which UTF-8 cannot hold (UTF-16 output can)";
        return false;
      }
    }
    offset_ += bytes.size();
    return true;
  }

  void ReportWarnings(const std::string& inputName) const override {
    if (!guard_) return;
    if (const std::string doubt = guard_->Doubt(); !doubt.empty()) PrintWarning(inputName + ": " + doubt);
  }

 private:
  StreamConverter stream_;
  OutputEncoding encoding_;
  bool byteOrderMark_;
  std::optional<CodePageGuard> guard_;
  std::string encoded_;
  std::u16string converted_;
  std::uint64_t offset_ = 0;  // input bytes before this piece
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

}  // namespace

std::unique_ptr<ChunkConverter> MakeChunkConverter(const Version6ToWideCharConverter& converter, const Options& options,
                                                   bool byteOrderMark) {
  if (options.action == Action::Reverse) return std::make_unique<ToVersion6>(converter, options);
  // With warnings off (-q) the guard's judgement would go unsaid: it is not made.
  const auto guardedCodePage = options.quiet ? std::nullopt : std::optional<std::int32_t>(options.codePage);
  return std::make_unique<ToUnicode>(converter, options.encoding, byteOrderMark, guardedCodePage);
}

}  // namespace v6conv
