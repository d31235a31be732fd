// The way back's input decoding (UnicodeDecoder, as v6conv --reverse reads its input), fed in
// pieces of varying size, against a plain reference that decodes the whole input at once:
// byte-order marks as documented, UTF-8 one code point at a time, UTF-16 two bytes at a time.
// Both must agree on success, on the code units, and on the offset of the first error.
// Input layout:
//   byte 0    the declared encoding (--from): none, utf-8, utf-16le, utf-16be, utf-16
//   byte 1-2  the sizes of the pieces the input is fed in
//   the rest  the input
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "cli/TextEncoding.h"

namespace v6conv {
namespace {

using Velmo::Version6::Fuzzing::Check;
using namespace std::string_view_literals;

struct Decoded {
  bool ok = true;
  std::u16string units;
  std::uint64_t errorOffset = 0;
};

Decoded Failure(std::uint64_t offset) { return {false, {}, offset}; }

// UTF-8 from `offset` on, strictly: no overlong forms, no surrogates, nothing above U+10FFFF.
Decoded DecodeUtf8(std::string_view bytes, std::size_t offset) {
  Decoded result;
  for (std::size_t i = offset; i < bytes.size();) {
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    if (length == 0 || i + length > bytes.size()) return Failure(i);
    char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return Failure(i);
      c = c << 6 | (next & 0x3F);
    }
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return Failure(i);
    if (c >= 0x10000) {
      result.units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      result.units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      result.units += static_cast<char16_t>(c);
    }
    i += length;
  }
  return result;
}

Decoded DecodeUtf16(std::string_view bytes, std::size_t offset, bool bigEndian) {
  Decoded result;
  std::size_t i = offset;
  for (; i + 2 <= bytes.size(); i += 2) {
    const auto first = static_cast<std::uint8_t>(bytes[i]);
    const auto second = static_cast<std::uint8_t>(bytes[i + 1]);
    result.units += static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
  }
  return i == bytes.size() ? result : Failure(i);
}

enum class Form { Utf8, Utf16LE, Utf16BE, Utf32 };

// The whole input as the documentation says it is read: UTF-16 in the order of its mark, UTF-8
// otherwise (its mark skipped); a UTF-32 mark (for UTF-32LE, followed by units that are code
// points) is an error; a declared encoding holds whatever comes, skips its own mark and refuses
// another one, except that UTF-16 text may begin with the bytes of a UTF-8 mark.
Decoded Reference(std::string_view bytes, std::optional<UnicodeEncoding> declared) {
  const bool utf16Declared = declared && *declared != UnicodeEncoding::Utf8;
  const auto followedByUtf32LE = [&] {
    const std::string_view units = bytes.substr(4, 64);
    if (units.size() < 4) return false;
    for (std::size_t i = 0; i + 4 <= units.size(); i += 4) {
      if (units[i + 3] != 0 || static_cast<std::uint8_t>(units[i + 2]) > 0x10) return false;
    }
    return true;
  };
  std::optional<Form> mark;
  std::size_t markLength = 0;
  if (!utf16Declared && bytes.starts_with("\xFF\xFE\0\0"sv) && followedByUtf32LE()) {
    mark = Form::Utf32;
  } else if (!utf16Declared && bytes.starts_with("\0\0\xFE\xFF"sv)) {
    mark = Form::Utf32;
  } else if (bytes.starts_with("\xEF\xBB\xBF"sv)) {
    mark = Form::Utf8, markLength = 3;
  } else if (bytes.starts_with("\xFF\xFE"sv)) {
    mark = Form::Utf16LE, markLength = 2;
  } else if (bytes.starts_with("\xFE\xFF"sv)) {
    mark = Form::Utf16BE, markLength = 2;
  }
  Form form = mark.value_or(Form::Utf8);
  if (declared == UnicodeEncoding::Utf16) {
    if (mark != Form::Utf16LE && mark != Form::Utf16BE) return Failure(0);
  } else if (declared) {
    form = *declared == UnicodeEncoding::Utf8 ? Form::Utf8
           : *declared == UnicodeEncoding::Utf16LE ? Form::Utf16LE
                                                    : Form::Utf16BE;
    if (mark == Form::Utf8 && form != Form::Utf8) mark.reset(), markLength = 0;  // text, not a mark
    if (mark && *mark != form) return Failure(0);
  }
  if (form == Form::Utf32) return Failure(0);
  return form == Form::Utf8 ? DecodeUtf8(bytes, markLength) : DecodeUtf16(bytes, markLength, form == Form::Utf16BE);
}

}  // namespace
}  // namespace v6conv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace v6conv;
  using Velmo::Version6::Fuzzing::TakeByte;
  std::span<const std::uint8_t> input(data, size);
  const std::optional<UnicodeEncoding> kDeclared[] = {std::nullopt, UnicodeEncoding::Utf8, UnicodeEncoding::Utf16LE,
                                                      UnicodeEncoding::Utf16BE, UnicodeEncoding::Utf16};
  const std::optional<UnicodeEncoding> declared = kDeclared[TakeByte(input) % std::size(kDeclared)];
  const unsigned step = TakeByte(input);
  const unsigned shift = TakeByte(input);
  const std::string_view bytes(reinterpret_cast<const char*>(input.data()), input.size());

  UnicodeDecoder decoder(declared);
  Decoded fed;
  for (std::size_t done = 0, piece = 0; fed.ok && done < bytes.size(); ++piece) {
    const std::size_t length = 1 + (step * (piece + 1) + shift) % 97;
    fed.ok = decoder.Decode(bytes.substr(done, length), false, fed.units);
    done += length;
  }
  fed.ok = fed.ok && decoder.Decode({}, true, fed.units);

  const Decoded expected = Reference(bytes, declared);
  Check(fed.ok == expected.ok, "the input decodes exactly when the reference decodes it");
  if (expected.ok) Check(fed.units == expected.units, "the code units");
  if (!expected.ok) Check(decoder.ErrorOffset() == expected.errorOffset, "the offset of the first error");
  return 0;
}
