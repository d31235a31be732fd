#include "velmo/version6/StreamConverter.h"

#include "converter/PieceEnd.h"
#include "velmo/version6/Unicode.h"

namespace Velmo::Version6 {

StreamConverter::Parts StreamConverter::Next(std::span<const std::uint8_t> piece, bool final) const {
  // The code unit of one byte; 0 (no surrogate) while the converter is not ready, which then
  // refuses the conversion of the parts anyway.
  const auto unitOf = [this](std::uint8_t byte) {
    char16_t unit = 0;
    converter_.Convert(std::span(&byte, 1), std::span(&unit, 1));
    return unit;
  };
  const PieceSplit split = SplitPiece(state_.holdsByte, state_.heldByte, piece, final, unitOf);
  Parts parts;
  parts.start_ = split.start;
  parts.startLength_ = split.startLength;
  parts.rest_ = split.rest;
  parts.next_ = {split.heldByte, split.holdsByte};
  return parts;
}

bool StreamConverter::Convert(std::span<const std::uint8_t> piece, std::u16string& converted) {
  return Convert(Next(piece, false), converted);
}

bool StreamConverter::ConvertToUtf8(std::span<const std::uint8_t> piece, std::string& converted) {
  return ConvertToUtf8(Next(piece, false), converted);
}

bool StreamConverter::Convert(const Parts& parts, std::u16string& converted) {
  if (!converter_.Convert(parts.Rest(), converted)) {
    converted.clear();
    return false;
  }
  // The start, at most two units, goes before the rest: a piece after one that ended in a high
  // surrogate is the only one that moves its units.
  if (parts.startLength_ > 0) {
    char16_t start[2];
    converter_.Convert(parts.Start(), std::span(start, parts.startLength_));
    converted.insert(0, start, parts.startLength_);
  }
  MoveOn(parts);
  return true;
}

bool StreamConverter::ConvertToUtf8(const Parts& parts, std::string& converted) {
  if (!converter_.ConvertToUtf8(parts.Rest(), converted)) return false;
  if (parts.startLength_ > 0) {
    char start[2 * Version6ToWideCharConverter::kMaxUtf8BytesPerByte];
    const std::size_t size = converter_.ConvertToUtf8(parts.Start(), std::span(start));
    if (size == Version6ToWideCharConverter::kConversionFailed) {
      converted.clear();
      return false;
    }
    converted.insert(0, start, size);
  }
  MoveOn(parts);
  return true;
}

}  // namespace Velmo::Version6
