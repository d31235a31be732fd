#include "converter/ByteToUtf8.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>

#include "converter/PieceEnd.h"
#include "velmo/version6/Unicode.h"

namespace Velmo::Version6 {
namespace {

// The length kept in the fourth byte (in memory) of a sequence entry: the highest byte on a
// little-endian machine.
std::uint32_t LengthOf(std::uint32_t entry) noexcept {
  return std::endian::native == std::endian::little ? entry >> 24 : entry & 0xFF;
}

// The 4-byte sequence of a surrogate pair, or an empty string when the two units are not one.
// Out of line: the conversion loop keeps its registers for the common case.
[[gnu::noinline]] std::string PairSequence(char16_t high, char16_t low) {
  std::string sequence;  // 4 bytes: no allocation
  const char16_t units[2] = {high, low};
  if (!AppendUtf16AsUtf8(std::u16string_view(units, 2), sequence)) sequence.clear();
  return sequence;
}

}  // namespace

ByteToUtf8::ByteToUtf8(const std::array<char16_t, 256>& codeUnits, Kernels::Utf8BlockEncoder blockEncoder) noexcept
    : codeUnits_(codeUnits), blockEncoder_(blockEncoder) {
  for (std::size_t byte = 0; byte < codeUnits.size(); ++byte) {
    char entry[4] = {0, 0, 0, static_cast<char>(kSurrogateMark)};  // a surrogate needs its neighbour
    planes_.first[byte] = Kernels::Utf8Planes::kSurrogateFirst;
    if (!IsSurrogate(codeUnits[byte])) {
      std::string sequence;  // at most 3 bytes: no allocation
      AppendUtf16AsUtf8(std::u16string_view(&codeUnits[byte], 1), sequence);
      sequence.copy(entry, sequence.size());
      entry[3] = static_cast<char>(sequence.size());
      planes_.first[byte] = static_cast<std::uint8_t>(entry[0]);
      planes_.second[byte] = static_cast<std::uint8_t>(entry[1]);
      planes_.third[byte] = static_cast<std::uint8_t>(entry[2]);
    }
    std::memcpy(&sequences_[byte], entry, sizeof entry);
  }
}

template <bool kWrite>
std::size_t ByteToUtf8::Run(const std::uint8_t* source, std::size_t length, char* out,
                            std::size_t capacity) const noexcept {
  std::size_t written = 0;
  std::size_t i = 0;
  while (i < length) {
    // Whole blocks first where there is a block encoder; it stops at a block holding a
    // surrogate, at the tail and near the end of the room, and the code below goes on from there.
    if constexpr (kWrite) {
      if (blockEncoder_ != nullptr) {
        const std::uint8_t* from = source + i;
        char* to = out + written;
        blockEncoder_(planes_, from, source + length, to, out + capacity);
        i = static_cast<std::size_t>(from - source);
        written = static_cast<std::size_t>(to - out);
      }
    }
    // Eight bytes at a time while there is room for four output bytes each: every byte's whole
    // 4-byte entry is stored and the output moves on by the sequence's length. No branch
    // depends on the text, so that its speed does not either. A surrogate among the eight
    // leaves them to the checked step below.
    while (length - i >= 8 && (!kWrite || capacity - written >= 32)) {
      std::size_t end = written;
      std::uint32_t lengths = 0;  // collects kSurrogateMark
      for (std::size_t k = 0; k < 8; ++k) {
        const std::uint32_t entry = sequences_[source[i + k]];
        if constexpr (kWrite) std::memcpy(out + end, &entry, 4);
        const std::uint32_t size = LengthOf(entry);
        end += size;
        lengths |= size;
      }
      if ((lengths & kSurrogateMark) != 0) break;
      i += 8;
      written = end;
    }
    if (i == length) break;

    // One byte, or a surrogate pair, with checks.
    const std::uint32_t entry = sequences_[source[i]];
    const std::size_t size = LengthOf(entry);
    if ((size & kSurrogateMark) == 0) {
      if constexpr (kWrite) {
        if (capacity - written < size) return kFailed;
        std::memcpy(out + written, &entry, size);
      }
      written += size;
      ++i;
      continue;
    }
    // A surrogate code unit: valid only as the high half of a pair completed by the next byte.
    if (i + 1 == length) return kFailed;
    const std::string pair = PairSequence(codeUnits_[source[i]], codeUnits_[source[i + 1]]);
    if (pair.empty()) return kFailed;
    if constexpr (kWrite) {
      if (capacity - written < pair.size()) return kFailed;
      pair.copy(out + written, pair.size());
    }
    written += pair.size();
    i += 2;
  }
  return written;
}

bool ByteToUtf8::Append(const std::uint8_t* source, std::size_t length, std::string& out) const {
  constexpr std::size_t kChunk = 1024;
  char encoded[kChunk * kMaxBytesPerByte];
  for (std::size_t done = 0; done < length;) {
    const std::size_t chunk = std::min(kChunk, length - done);
    const std::size_t count = PieceEnd(chunk, codeUnits_[source[done + chunk - 1]], done + chunk < length);
    const std::size_t written = Encode(source + done, count, encoded, sizeof encoded);
    if (written == kFailed) return false;
    out.append(encoded, written);
    done += count;
  }
  return true;
}

std::size_t ByteToUtf8::Measure(const std::uint8_t* source, std::size_t length) const noexcept {
  return Run<false>(source, length, nullptr, 0);
}

std::size_t ByteToUtf8::Encode(const std::uint8_t* source, std::size_t length, char* out,
                               std::size_t capacity) const noexcept {
  return Run<true>(source, length, out, capacity);
}

}  // namespace Velmo::Version6
