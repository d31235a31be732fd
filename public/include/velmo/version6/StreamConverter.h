#pragma once

#include "velmo/version6/RequiresCpp20.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "velmo/version6/Export.h"
#include "velmo/version6/Version6ToWideCharConverter.h"

namespace Velmo::Version6 {

// What a stream carries from one piece to the next: the piece's last byte when its code unit is
// a high surrogate, held back because the next piece's first byte may give the low half of its
// pair.
struct StreamState {
  std::uint8_t heldByte = 0;
  bool holdsByte = false;
};

// Converts Version 6 text that arrives in pieces (a file read a block at a time, a pipe) to
// exactly what converting it whole gives, in every output form: no surrogate pair is cut
// between two pieces, and no byte is lost or converted twice. Finish ends the text: a byte still
// held converts as the whole conversion converts a lone high surrogate (UTF-16 keeps it, UTF-8
// fails). One stream per text; the converter it borrows must outlive it.
class VELMO_VERSION6_API StreamConverter {
 public:
  explicit StreamConverter(const Version6ToWideCharConverter& converter, StreamState state = {}) noexcept
      : converter_(converter), state_(state) {}

  // The next piece's share of the whole text's result, into `converted` (replacing its content,
  // reusing its capacity): UTF-16 code units, or UTF-8. False when the converter is not ready,
  // and for UTF-8 when the text holds a lone surrogate; the stream then stays where it was (so
  // that the piece may be converted again in another form), and `converted` is empty.
  bool Convert(std::span<const std::uint8_t> piece, std::u16string& converted);
  bool ConvertToUtf8(std::span<const std::uint8_t> piece, std::string& converted);

  // The same for the end of the text (no piece follows).
  bool Finish(std::u16string& converted) { return Convert(Next({}, true), converted); }
  bool FinishToUtf8(std::string& converted) { return ConvertToUtf8(Next({}, true), converted); }

  // Where the stream stands, to save it and go on later with a stream made from it.
  StreamState State() const noexcept { return state_; }

  // The next piece split into parts that each convert on their own as whole text: the byte held
  // from before (with the piece's first byte when the two form a surrogate pair), then the rest
  // of the piece, less a last byte held back for the next one unless `final`. Converting Start()
  // and then Rest() whole, in any form, gives the piece's share of the whole text's result.
  // Rest() views the piece, so the parts are valid while it is. Convert and ConvertToUtf8 take
  // them as they take a piece; a conversion into another form calls MoveOn once it has the
  // result, to move the stream past the piece.
  class Parts {
   public:
    std::span<const std::uint8_t> Start() const noexcept { return {start_.data(), startLength_}; }
    std::span<const std::uint8_t> Rest() const noexcept { return rest_; }

   private:
    friend class StreamConverter;
    std::array<std::uint8_t, 2> start_{};
    std::size_t startLength_ = 0;
    std::span<const std::uint8_t> rest_;
    StreamState next_;
  };
  Parts Next(std::span<const std::uint8_t> piece, bool final) const;
  bool Convert(const Parts& parts, std::u16string& converted);
  bool ConvertToUtf8(const Parts& parts, std::string& converted);
  void MoveOn(const Parts& parts) noexcept { state_ = parts.next_; }

 private:
  const Version6ToWideCharConverter& converter_;
  StreamState state_;
};

}  // namespace Velmo::Version6
