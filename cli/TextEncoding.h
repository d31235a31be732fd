#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "velmo/version6/Unicode.h"

namespace v6conv {

using Velmo::Version6::IsHighSurrogate;
using Velmo::Version6::IsLowSurrogate;

enum class OutputEncoding { Utf8, Utf16LE, Utf16BE };

// A Unicode encoding as iconv names it. Utf16 is UTF-16 with a byte-order mark: written
// little-endian (as iconv writes it on x86, and as Windows does), read in the order its mark says.
enum class UnicodeEncoding { Utf8, Utf16LE, Utf16BE, Utf16 };

// "utf-8", "utf-16le", "utf-16be" or "utf-16", also without the '-', in any case; nullopt for
// anything else.
std::optional<UnicodeEncoding> ParseEncodingName(std::string_view name);

// The byte-order mark of an encoding, as bytes.
std::string_view ByteOrderMark(OutputEncoding encoding);

// The length of the UTF-8 sequence that starts with `lead`, or 1 for a byte that starts none
// (decoding then rejects it on its own).
std::size_t Utf8SequenceLength(unsigned char lead);

// Appends `text` to `out` in `encoding`. UTF-16 output keeps every code unit as it is (a lone
// surrogate too); UTF-8 output fails on a lone surrogate, as AppendUtf16AsUtf8. On failure,
// `failedAt` is the index of the first code unit that cannot be encoded.
bool Encode(std::u16string_view text, OutputEncoding encoding, std::string& out, std::size_t& failedAt);

// Decodes Unicode input for the way back, piece by piece as it is read: UTF-16LE or UTF-16BE
// when the input starts with that byte-order mark, UTF-8 otherwise (a UTF-8 byte-order mark
// is skipped); a UTF-32 byte-order mark is an error. A sequence split between two pieces is held
// back until it is complete.
class UnicodeDecoder {
 public:
  // `declared`: the encoding the user gave, which then holds whatever the input starts with,
  // except that its own byte-order mark is skipped and one that contradicts it is an error.
  explicit UnicodeDecoder(std::optional<UnicodeEncoding> declared = std::nullopt) : declared_(declared) {}

  // Appends the code units of `bytes` to `out`. `atEnd` says that no more input follows.
  // False when the input is not well formed; ErrorOffset() then says where.
  bool Decode(std::string_view bytes, bool atEnd, std::u16string& out);

  // Offset from the start of the input of the first byte that could not be decoded.
  std::uint64_t ErrorOffset() const { return errorOffset_; }
  // What is wrong there, e.g. "not valid UTF-8".
  const std::string& ErrorText() const { return errorText_; }

 private:
  enum class Form { Unknown, Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE };
  struct Mark;

  static const Mark* MarkAt(std::string_view bytes, bool utf32);

  // Chooses the form once enough bytes are there to see any byte-order mark; false on a bad start.
  bool DetectForm(bool atEnd);
  bool DecodeUtf8(bool atEnd, std::u16string& out);
  bool DecodeUtf16(bool atEnd, std::u16string& out);
  bool Fail(std::uint64_t offset, std::string text);

  std::optional<UnicodeEncoding> declared_;
  Form form_ = Form::Unknown;
  std::string pending_;       // bytes read but not decoded yet
  std::uint64_t consumed_ = 0;  // input bytes before pending_
  std::uint64_t errorOffset_ = 0;
  std::string errorText_;
};

}  // namespace v6conv
