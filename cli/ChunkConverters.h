#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "cli/Options.h"
#include "velmo/version6/Version6ToWideCharConverter.h"

namespace v6conv {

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

// The chunk converter of the run's direction: Version 6 bytes to Unicode in options.encoding,
// led by a byte order mark where `byteOrderMark` says so, or, with Action::Reverse, Unicode text
// back to Version 6 bytes.
std::unique_ptr<ChunkConverter> MakeChunkConverter(const Velmo::Version6::Version6ToWideCharConverter& converter,
                                                   const Options& options, bool byteOrderMark);

}  // namespace v6conv
