#include "converter/ByteToCodePoints.h"

#include <algorithm>
#include <iterator>

#include "converter/PieceEnd.h"
#include "velmo/version6/Unicode.h"

namespace Velmo::Version6 {
namespace {

// The code points of units[0, count), each handed to `visit`; a high surrogate followed by a
// low one is one code point. False as soon as `visit` returns false.
template <typename Visit>
bool ForEachCodePoint(const char16_t* units, std::size_t count, Visit visit) {
  for (std::size_t i = 0; i < count; ++i) {
    char32_t codePoint = units[i];
    if (IsHighSurrogate(codePoint) && i + 1 < count && IsLowSurrogate(units[i + 1])) {
      codePoint = CombineSurrogates(units[i], units[i + 1]);
      ++i;
    }
    if (!visit(codePoint)) return false;
  }
  return true;
}

}  // namespace

ByteToCodePoints::ByteToCodePoints(const Kernels::KernelTable& table, const Kernels::KernelInfo& kernel) noexcept
    : table_(&table),
      kernel_(&kernel),
      formsSurrogatePairs_(std::any_of(std::begin(table.codeUnits), std::end(table.codeUnits), IsHighSurrogate) &&
                           std::any_of(std::begin(table.codeUnits), std::end(table.codeUnits), IsLowSurrogate)) {}

template <typename Consume>
bool ByteToCodePoints::ForEachUtf16Chunk(const std::uint8_t* source, std::size_t length,
                                         Consume consume) const noexcept {
  constexpr std::size_t kChunkUnits = 2048;  // stays in the first-level cache
  char16_t units[kChunkUnits];
  for (std::size_t done = 0; done < length;) {
    const std::size_t chunk = std::min(kChunkUnits, length - done);
    kernel_->convert(*table_, source + done, chunk, units);
    const std::size_t count = PieceEnd(chunk, units[chunk - 1], done + chunk < length);
    if (!consume(units, count)) return false;
    done += count;
  }
  return true;
}

ByteToCodePoints::Summary ByteToCodePoints::Summarize(const std::uint8_t* source, std::size_t length) const noexcept {
  if (length == 0) return {};
  if (!formsSurrogatePairs_) {
    return {length, kernel_->maxEntry(*table_, source, length)};
  }
  Summary summary;
  ForEachUtf16Chunk(source, length, [&](const char16_t* units, std::size_t count) {
    return ForEachCodePoint(units, count, [&](char32_t codePoint) {
      ++summary.count;
      summary.max = std::max<std::uint32_t>(summary.max, codePoint);
      return true;
    });
  });
  return summary;
}

std::uint32_t ByteToCodePoints::NarrowWithMax(const std::uint8_t* source, std::size_t length,
                                              std::uint8_t* out) const noexcept {
  // In pieces that grow fourfold from 1 KiB to 64 KiB, ending after one that holds a code point of
  // 256 or more: a text that needs wider characters (a euro sign in the first lines) costs little
  // more than its pass in those, and the pieces' set-up stays small against their work.
  constexpr std::size_t kFirstPiece = 1024;
  constexpr std::size_t kLargestPiece = 64 * 1024;
  char16_t max = 0;
  for (std::size_t done = 0, piece = kFirstPiece; done < length && max < 0x100;
       piece = std::min(4 * piece, kLargestPiece)) {
    const std::size_t count = std::min(piece, length - done);
    max = std::max(max, kernel_->narrow(*table_, source + done, count, out + done));
    done += count;
  }
  return max;
}

template <typename Unit>
std::size_t ByteToCodePoints::WriteUnits(const std::uint8_t* source, std::size_t length, Unit* const out,
                                         std::size_t capacity) const noexcept {
  constexpr char32_t kLimit = sizeof(Unit) == 4 ? 0x110000 : char32_t{1} << (8 * sizeof(Unit));
  if (!formsSurrogatePairs_) {
    // One code point per byte, each a code unit.
    if (capacity < length) return kFailed;
    if constexpr (sizeof(Unit) == 1) {
      return NarrowWithMax(source, length, out) < 0x100 ? length : kFailed;
    } else if constexpr (sizeof(Unit) == 2) {
      kernel_->convert(*table_, source, length, reinterpret_cast<char16_t*>(out));
      return length;
    }
  }
  Unit* next = out;
  const bool written = ForEachUtf16Chunk(source, length, [&](const char16_t* units, std::size_t count) {
    if (!formsSurrogatePairs_) {  // widening to 4 bytes
      next = std::copy(units, units + count, next);
      return true;
    }
    return ForEachCodePoint(units, count, [&](char32_t codePoint) {
      if (codePoint >= kLimit || next == out + capacity) return false;
      *next++ = static_cast<Unit>(codePoint);
      return true;
    });
  });
  return written ? static_cast<std::size_t>(next - out) : kFailed;
}

std::size_t ByteToCodePoints::Write(const std::uint8_t* source, std::size_t length, void* out, std::size_t capacity,
                                    std::size_t unitSize) const noexcept {
  switch (unitSize) {
    case 1: return WriteUnits(source, length, static_cast<std::uint8_t*>(out), capacity);
    case 2: return WriteUnits(source, length, static_cast<char16_t*>(out), capacity);
    case 4: return WriteUnits(source, length, static_cast<char32_t*>(out), capacity);
    default: return kFailed;
  }
}

}  // namespace Velmo::Version6
