#pragma once

// The reference conversions every kernel and every conversion path is compared against: plain
// loops over the byte-to-code-unit table, written for clarity alone, so that they share no code
// with the library's kernels, encoders or chunking.
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace Velmo::Version6::Reference {

using Table = std::array<char16_t, 256>;

// One code unit per byte: table[byte].
std::u16string CodeUnits(const Table& table, std::span<const std::uint8_t> bytes);

// The code units as code points: a high surrogate followed by a low one joined into one code
// point, every other unit (a lone surrogate too) a code point of its own.
std::u32string CodePoints(const Table& table, std::span<const std::uint8_t> bytes);

}  // namespace Velmo::Version6::Reference
