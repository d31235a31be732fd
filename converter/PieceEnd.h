#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "velmo/version6/Unicode.h"

namespace Velmo::Version6 {

// Where a piece of text may end when more text follows it: never between the two halves of a
// surrogate pair. A piece of `length` bytes (or code units) whose last code unit is `last` ends
// one earlier when that unit is a high surrogate, which waits for the next piece, where its low
// half may be. Every conversion that goes in pieces (a stream, or chunks that stay in the cache)
// cuts them here.
constexpr std::size_t PieceEnd(std::size_t length, char16_t last, bool more) noexcept {
  return more && length > 0 && IsHighSurrogate(last) ? length - 1 : length;
}

// The next piece of a stream split into parts that each convert on their own as whole text:
// `start`, the byte held from the piece before (with the piece's first byte when the two form a
// surrogate pair), then `rest`, the rest of the piece less a last byte held back for the next
// piece unless the piece is `final`. `unitOf(byte)` is the code unit a byte converts to.
struct PieceSplit {
  std::array<std::uint8_t, 2> start{};
  std::size_t startLength = 0;
  std::span<const std::uint8_t> rest;
  bool holdsByte = false;  // what the stream carries to the next piece
  std::uint8_t heldByte = 0;
};

template <typename UnitOf>
PieceSplit SplitPiece(bool holdsByte, std::uint8_t heldByte, std::span<const std::uint8_t> piece, bool final,
                      UnitOf unitOf) {
  PieceSplit split;
  if (holdsByte) {
    if (piece.empty() && !final) {
      split.holdsByte = true;  // still waiting for the byte after it
      split.heldByte = heldByte;
      return split;
    }
    split.start[split.startLength++] = heldByte;
    if (!piece.empty() && IsLowSurrogate(unitOf(piece.front()))) {
      split.start[split.startLength++] = piece.front();
      piece = piece.subspan(1);
    }
  }
  if (!piece.empty() && PieceEnd(piece.size(), unitOf(piece.back()), !final) < piece.size()) {
    split.holdsByte = true;
    split.heldByte = piece.back();
    piece = piece.first(piece.size() - 1);
  }
  split.rest = piece;
  return split;
}

}  // namespace Velmo::Version6
