#pragma once

#include <cstddef>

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

}  // namespace Velmo::Version6
