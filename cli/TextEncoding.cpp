#include "cli/TextEncoding.h"

#include "velmo/version6/Unicode.h"

namespace v6conv {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEBom = "\xFF\xFE";
constexpr std::string_view kUtf16BEBom = "\xFE\xFF";
// The bytes looked at before the form is chosen: the longest mark, and the units after a UTF-32 one.
constexpr std::size_t kUtf32MarkLength = 4;
constexpr std::size_t kUnitsLookedAt = 64;
constexpr std::size_t kMarkLookahead = kUtf32MarkLength + kUnitsLookedAt;

bool IsContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Where `text` stops being well-formed UTF-8, found by decoding one sequence at a time.
std::size_t FirstInvalidUtf8(std::string_view text) {
  std::u16string ignored;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t length = Utf8SequenceLength(static_cast<unsigned char>(text[i]));
    if (!Velmo::Version6::AppendUtf8AsUtf16(text.substr(i, length), ignored)) return i;
    i += length;
  }
  return i;
}

// Where `text` first holds a lone surrogate, found by encoding one character at a time.
std::size_t FirstLoneSurrogate(std::u16string_view text) {
  std::string ignored;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t length = IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]) ? 2 : 1;
    if (!Velmo::Version6::AppendUtf16AsUtf8(text.substr(i, length), ignored)) return i;
    i += length;
  }
  return i;
}

void AppendUtf16(std::u16string_view text, bool bigEndian, std::string& out) {
  const std::size_t start = out.size();
  out.resize(start + 2 * text.size());
  char* bytes = out.data() + start;
  for (const char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    *bytes++ = bigEndian ? high : low;
    *bytes++ = bigEndian ? low : high;
  }
}

// True when the units that follow a UTF-32LE mark are code points, as UTF-32LE has them: UTF-16LE
// text that starts with a mark and U+0000 begins with the same four bytes, but its next units
// are not (ASCII text gives a third byte of 0x20 or more).
bool FollowedByUtf32LE(std::string_view bytes) {
  constexpr std::uint8_t kMaxPlane = 0x10;
  const std::string_view units = bytes.substr(kUtf32MarkLength, kUnitsLookedAt);
  if (units.size() < 4) return false;
  for (std::size_t i = 0; i + 4 <= units.size(); i += 4) {
    if (units[i + 3] != 0 || static_cast<std::uint8_t>(units[i + 2]) > kMaxPlane) return false;
  }
  return true;
}

}  // namespace

std::size_t Utf8SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

std::optional<UnicodeEncoding> ParseEncodingName(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (lower.starts_with("utf-")) lower.erase(3, 1);
  if (lower == "utf8") return UnicodeEncoding::Utf8;
  if (lower == "utf16le") return UnicodeEncoding::Utf16LE;
  if (lower == "utf16be") return UnicodeEncoding::Utf16BE;
  if (lower == "utf16") return UnicodeEncoding::Utf16;
  return std::nullopt;
}

std::string_view ByteOrderMark(OutputEncoding encoding) {
  switch (encoding) {
    case OutputEncoding::Utf8:
      return kUtf8Bom;
    case OutputEncoding::Utf16LE:
      return kUtf16LEBom;
    case OutputEncoding::Utf16BE:
      return kUtf16BEBom;
  }
  return {};
}

bool Encode(std::u16string_view text, OutputEncoding encoding, std::string& out, std::size_t& failedAt) {
  switch (encoding) {
    case OutputEncoding::Utf8:
      if (Velmo::Version6::AppendUtf16AsUtf8(text, out)) return true;
      failedAt = FirstLoneSurrogate(text);
      return false;
    case OutputEncoding::Utf16LE:
      AppendUtf16(text, false, out);
      return true;
    case OutputEncoding::Utf16BE:
      AppendUtf16(text, true, out);
      return true;
  }
  return false;
}

bool UnicodeDecoder::Decode(std::string_view bytes, bool atEnd, std::u16string& out) {
  pending_.append(bytes);
  if (form_ == Form::Unknown) {
    if (!DetectForm(atEnd)) return false;
    if (form_ == Form::Unknown) return true;  // too few bytes to tell yet
  }
  return form_ == Form::Utf8 ? DecodeUtf8(atEnd, out) : DecodeUtf16(atEnd, out);
}

struct UnicodeDecoder::Mark {
  std::string_view bytes;
  Form form;
  const char* name;
};

// The byte-order mark `bytes` start with; UTF-32 marks only when `utf32`.
const UnicodeDecoder::Mark* UnicodeDecoder::MarkAt(std::string_view bytes, bool utf32) {
  using namespace std::string_view_literals;
  static constexpr Mark kMarks[] = {
      {"\xFF\xFE\0\0"sv, Form::Utf32LE, "UTF-32LE"}, {"\0\0\xFE\xFF"sv, Form::Utf32BE, "UTF-32BE"},
      {kUtf8Bom, Form::Utf8, "UTF-8"},               {kUtf16LEBom, Form::Utf16LE, "UTF-16LE"},
      {kUtf16BEBom, Form::Utf16BE, "UTF-16BE"},
  };
  for (const Mark& mark : kMarks) {
    if (!bytes.starts_with(mark.bytes)) continue;
    if (mark.form == Form::Utf32BE && !utf32) continue;
    if (mark.form == Form::Utf32LE && !(utf32 && FollowedByUtf32LE(bytes))) continue;
    return &mark;
  }
  return nullptr;
}

bool UnicodeDecoder::DetectForm(bool atEnd) {
  if (!atEnd && pending_.size() < kMarkLookahead) return true;  // what is there may begin a mark

  const bool utf16Declared = declared_ && *declared_ != UnicodeEncoding::Utf8;
  const Mark* mark = MarkAt(pending_, !utf16Declared);
  Form form = mark != nullptr ? mark->form : Form::Utf8;
  if (declared_ == UnicodeEncoding::Utf16) {
    if (mark == nullptr || (form != Form::Utf16LE && form != Form::Utf16BE)) {
      return Fail(0, "utf-16 input needs a byte-order mark (--from utf-16le or utf-16be reads text without one)");
    }
  } else if (declared_) {
    form = *declared_ == UnicodeEncoding::Utf8 ? Form::Utf8
           : *declared_ == UnicodeEncoding::Utf16LE ? Form::Utf16LE
                                                     : Form::Utf16BE;
    // UTF-16 text may begin with the bytes of a UTF-8 mark; the other UTF-16 mark would read as
    // the noncharacter U+FFFE, and any other mark is not valid UTF-8.
    if (mark != nullptr && mark->form == Form::Utf8 && form != Form::Utf8) mark = nullptr;
    if (mark != nullptr && mark->form != form) {
      const char* declaredName = form == Form::Utf8 ? "UTF-8" : form == Form::Utf16LE ? "UTF-16LE" : "UTF-16BE";
      return Fail(0, std::string("the input starts with a ") + mark->name + " byte-order mark, not " + declaredName);
    }
  }
  if (form == Form::Utf32LE || form == Form::Utf32BE) {
    return Fail(0, std::string("the input starts with a ") + mark->name +
                       " byte-order mark; only UTF-8 and UTF-16 can be converted back (iconv -f UTF-32 -t UTF-8 "
                       "converts it first)");
  }
  form_ = form;
  const std::size_t markLength = mark != nullptr ? mark->bytes.size() : 0;
  pending_.erase(0, markLength);
  consumed_ += markLength;
  return true;
}

bool UnicodeDecoder::DecodeUtf8(bool atEnd, std::u16string& out) {
  // Hold back a sequence that the next piece completes: the last lead byte, when fewer bytes
  // follow it than it announces.
  std::size_t complete = pending_.size();
  if (!atEnd) {
    std::size_t lead = pending_.size();
    while (lead > 0 && pending_.size() - lead < 3 && IsContinuationByte(static_cast<unsigned char>(pending_[lead - 1]))) {
      --lead;
    }
    if (lead > 0) {
      const std::size_t start = lead - 1;
      if (start + Utf8SequenceLength(static_cast<unsigned char>(pending_[start])) > pending_.size()) complete = start;
    }
  }
  const std::string_view text(pending_.data(), complete);
  if (!Velmo::Version6::AppendUtf8AsUtf16(text, out)) {
    return Fail(consumed_ + FirstInvalidUtf8(text), "not valid UTF-8");
  }
  pending_.erase(0, complete);
  consumed_ += complete;
  return true;
}

bool UnicodeDecoder::DecodeUtf16(bool atEnd, std::u16string& out) {
  const bool bigEndian = form_ == Form::Utf16BE;
  const std::size_t units = pending_.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    const auto first = static_cast<unsigned char>(pending_[2 * i]);
    const auto second = static_cast<unsigned char>(pending_[2 * i + 1]);
    out += static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  }
  pending_.erase(0, 2 * units);
  consumed_ += 2 * units;
  if (atEnd && !pending_.empty()) return Fail(consumed_, "the UTF-16 text ends in the middle of a code unit");
  return true;
}

bool UnicodeDecoder::Fail(std::uint64_t offset, std::string text) {
  errorOffset_ = offset;
  errorText_ = std::move(text);
  return false;
}

}  // namespace v6conv
