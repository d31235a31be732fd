#include "cli/TextEncoding.h"

#include "velmo/version6/Unicode.h"

namespace v6conv {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEBom = "\xFF\xFE";
constexpr std::string_view kUtf16BEBom = "\xFE\xFF";

bool IsContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the UTF-8 sequence that starts with `lead`, or 1 for a byte that starts none
// (the decoder then rejects it on its own).
std::size_t Utf8SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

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
    if (!EncodeUtf8(text.substr(i, length), ignored)) return i;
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

}  // namespace

std::optional<OutputEncoding> ParseOutputEncoding(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (lower == "utf-8") return OutputEncoding::Utf8;
  if (lower == "utf-16le") return OutputEncoding::Utf16LE;
  if (lower == "utf-16be") return OutputEncoding::Utf16BE;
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

bool EncodeUtf8(std::u16string_view text, std::string& out) { return Velmo::Version6::AppendUtf16AsUtf8(text, out); }

bool Encode(std::u16string_view text, OutputEncoding encoding, std::string& out, std::size_t& failedAt) {
  switch (encoding) {
    case OutputEncoding::Utf8:
      if (EncodeUtf8(text, out)) return true;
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
  if (form_ == Form::Unknown && !DetectForm(atEnd)) return true;  // too few bytes to tell yet
  return form_ == Form::Utf8 ? DecodeUtf8(atEnd, out) : DecodeUtf16(atEnd, out);
}

bool UnicodeDecoder::DetectForm(bool atEnd) {
  const auto startsWith = [this](std::string_view mark) { return pending_.starts_with(mark); };
  // Wait for more input while what is there could still begin a byte-order mark.
  const bool mayBeUtf8Mark = pending_.size() < kUtf8Bom.size() && kUtf8Bom.starts_with(pending_);
  const bool mayBeUtf16Mark = pending_.size() < kUtf16LEBom.size() &&
                              (kUtf16LEBom.starts_with(pending_) || kUtf16BEBom.starts_with(pending_));
  if (!atEnd && (mayBeUtf8Mark || mayBeUtf16Mark)) return false;

  std::size_t markLength = 0;
  if (startsWith(kUtf16LEBom)) {
    form_ = Form::Utf16LE;
    markLength = kUtf16LEBom.size();
  } else if (startsWith(kUtf16BEBom)) {
    form_ = Form::Utf16BE;
    markLength = kUtf16BEBom.size();
  } else {
    form_ = Form::Utf8;
    if (startsWith(kUtf8Bom)) markLength = kUtf8Bom.size();
  }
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
