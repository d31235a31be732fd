#include "converter/ByteToUtf8.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>

#include "velmo/version6/Unicode.h"

namespace Velmo::Version6 {
namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

// How many of the eight bytes at `source`, from the first on, lie in [firstPlainByte, 0x80).
std::size_t PlainPrefix(const std::uint8_t* source, std::uint8_t firstPlainByte) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t word;
    std::memcpy(&word, source, sizeof word);
    // High bit set for bytes of 0x80 or more, and for bytes below firstPlainByte (the
    // subtraction's borrow). A borrow only runs on to later bytes, so the first marked byte
    // is always a right one, and only that one counts.
    const std::uint64_t outside = (word | ((word - kEveryByte * firstPlainByte) & ~word)) & kHighBits;
    return outside == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(outside)) / 8;
  } else {
    std::size_t count = 0;
    while (count < 8 && source[count] >= firstPlainByte && source[count] < 0x80) ++count;
    return count;
  }
}

bool IsSurrogate(char16_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDFFF; }

// The 4-byte sequence of a surrogate pair, or an empty string when the two units are not one.
// Out of line: the conversion loop keeps its registers for the common case.
[[gnu::noinline]] std::string PairSequence(char16_t high, char16_t low) {
  std::string sequence;  // 4 bytes: no allocation
  const char16_t units[2] = {high, low};
  if (!AppendUtf16AsUtf8(std::u16string_view(units, 2), sequence)) sequence.clear();
  return sequence;
}
bool IsHighSurrogate(char16_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

ByteToUtf8::ByteToUtf8(const std::array<char16_t, 256>& codeUnits) noexcept : codeUnits_(codeUnits) {
  for (std::size_t byte = 0; byte < codeUnits.size(); ++byte) {
    if (IsSurrogate(codeUnits[byte])) continue;  // length 0: needs its neighbour
    std::string sequence;  // at most 3 bytes: no allocation
    AppendUtf16AsUtf8(std::u16string_view(&codeUnits[byte], 1), sequence);
    sequence.copy(sequences_[byte].data(), sequence.size());
    sequences_[byte][3] = static_cast<char>(sequence.size());
  }
  while (firstPlainByte_ > 0 && codeUnits[firstPlainByte_ - 1] == firstPlainByte_ - 1) --firstPlainByte_;
}

template <bool kWrite>
std::size_t ByteToUtf8::Run(const std::uint8_t* source, std::size_t length, char* out,
                            std::size_t capacity) const noexcept {
  const auto isPlain = [this](std::uint8_t byte) { return byte >= firstPlainByte_ && byte < 0x80; };
  std::size_t written = 0;
  std::size_t i = 0;
  while (i < length) {
    // Plain bytes, eight at a time.
    if (length - i >= 8 && (!kWrite || capacity - written >= 8)) {
      // Copies all eight; only the plain ones count, the rest is overwritten next.
      const std::size_t plain = PlainPrefix(source + i, firstPlainByte_);
      if constexpr (kWrite) std::memcpy(out + written, source + i, 8);
      i += plain;
      written += plain;
      if (plain == 8) continue;
    }
    // Then the bytes up to the next plain one, without further checks while there is room for
    // four bytes each: the whole 4-byte entry is stored and the output moves on by the
    // sequence's length.
    std::size_t fastEnd = length;
    if constexpr (kWrite) fastEnd = i + std::min(length - i, (capacity - written) / 4);
    const std::size_t start = i;
    for (; i < fastEnd && !isPlain(source[i]); ++i) {
      const std::array<char, 4>& sequence = sequences_[source[i]];
      const std::size_t size = static_cast<std::uint8_t>(sequence[3]);
      if (size == 0) break;
      if constexpr (kWrite) std::memcpy(out + written, sequence.data(), 4);
      written += size;
    }
    if (i != start) continue;

    // One byte with checks: a plain one among the last few, one with little room left, or a
    // surrogate.
    const std::array<char, 4>& sequence = sequences_[source[i]];
    const std::size_t size = static_cast<std::uint8_t>(sequence[3]);
    if (size != 0) {
      if constexpr (kWrite) {
        if (capacity - written < size) return kFailed;
        std::memcpy(out + written, sequence.data(), size);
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
    std::size_t count = std::min(kChunk, length - done);
    // A surrogate pair must not be cut: its high half waits for the next chunk.
    if (done + count < length && IsHighSurrogate(codeUnits_[source[done + count - 1]])) --count;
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
