// Arbitrary tables and inputs through every conversion path, each compared with a plain
// reference loop over a table built from the code page and the mapping pairs; the same input
// read as UTF-16 then goes the way back, where every path must agree and each byte must either
// convert back to its code unit or be the default character of an unrepresentable one.
// Input layout:
//   byte 0       code page selector (see PickCodePage; an unsupported one must make every
//                path fail)
//   byte 1       number of mapping pairs n
//   3 n bytes    the pairs: byte, code unit (low byte, high byte), written as a mapping file
//   the rest     the text to convert
// Every conversion kernel and UTF-8 block encoder this CPU can run is checked on the same table
// as well. To check a new
// conversion path, add one entry to kUtf16Paths, kUtf8Paths or kReversePaths. The streams go in
// pieces of 1, 2, 3, ... bytes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "TestSupport.h"
#include "converter/ByteToUtf8.h"
#include "converter/CVersion6ToWideCharConverter.h"
#include "converter/kernels/ConversionKernel.h"
#include "reference/Reference.h"
#include "velmo/version6/CodePages.h"
#include "velmo/version6/ReverseStats.h"
#include "velmo/version6/StreamConverter.h"
#include "velmo/version6/Unicode.h"
#include "velmo/version6/Version6ToWideCharConverter.h"
#include "velmo/version6/version6.h"

namespace Velmo::Version6::Fuzzing {
namespace {

using Bytes = std::span<const std::uint8_t>;
using Table = std::array<char16_t, 256>;

// One converter of each kind, all initialised with the same arguments.
struct Converters {
  Version6ToWideCharConverter publicClass;
  std::unique_ptr<CVersion6ToWideCharConverter> native = std::make_unique<CVersion6ToWideCharConverter>();
  std::unique_ptr<v6_converter, void (*)(v6_converter*)> c{v6_converter_new(), v6_converter_free};
};

// A conversion path: the result, or nullopt when the path reports failure.
struct Utf16Path {
  const char* name;
  std::optional<std::u16string> (*convert)(const Converters&, Bytes);
};
struct Utf8Path {
  const char* name;
  std::optional<std::string> (*convert)(const Converters&, Bytes);
};
struct ReverseResult {
  std::string bytes;
  ReverseStats stats;
  bool operator==(const ReverseResult& other) const {
    return bytes == other.bytes && stats.unrepresentable == other.stats.unrepresentable &&
           (stats.unrepresentable == 0 || stats.firstUnrepresentable == other.stats.firstUnrepresentable);
  }
};
struct ReversePath {
  const char* name;
  std::optional<ReverseResult> (*convert)(const Converters&, std::u16string_view);
};

// Calls a conversion of the "size needed, written only when it fits" kind, `convert(out, room)`:
// first with too small a buffer (which must stay untouched), then with one of the size it asked
// for. Nullopt when it reports failure.
template <typename Text, typename Convert>
std::optional<Text> CallSizing(Convert convert) {
  constexpr auto kSentinel = static_cast<typename Text::value_type>('#');
  const std::size_t needed = convert(nullptr, 0);
  if (needed == SIZE_MAX) return std::nullopt;
  if (needed > 0) {
    Text tooSmall(needed - 1, kSentinel);
    Check(convert(tooSmall.data(), tooSmall.size()) == needed && tooSmall == Text(needed - 1, kSentinel),
          "a buffer that is too small stays untouched");
  }
  Text out(needed, kSentinel);
  Check(convert(out.data(), out.size()) == needed, "the size needed does not change");
  return out;
}

// Hands the input to `convert(piece, final)` in pieces of 1, 2, 3, ... bytes, so that the cuts
// fall everywhere, between the halves of a surrogate pair too; false as soon as a piece fails.
template <typename Convert>
bool InPieces(Bytes in, Convert convert) {
  for (std::size_t done = 0, length = 1;; ++length) {
    const std::size_t count = std::min(length, in.size() - done);
    const bool final = done + count == in.size();
    if (!convert(in.subspan(done, count), final)) return false;
    done += count;
    if (final) return true;
  }
}

// A stream's whole result: each piece's share appended, then the end's.
template <typename Text, typename Convert, typename Finish>
std::optional<Text> Streamed(Bytes in, Convert convert, Finish finish) {
  Text out;
  Text share;
  const bool converted = InPieces(in, [&](Bytes piece, bool final) {
    if (!convert(piece, share)) return false;
    out += share;
    if (!final) return true;
    if (!finish(share)) return false;
    out += share;
    return true;
  });
  return converted ? std::optional(out) : std::nullopt;
}

// The C stream's whole result, each piece through CallSizing.
template <typename Text, typename Convert>
std::optional<Text> StreamedThroughC(Bytes in, Convert convert) {
  Text out;
  v6_stream stream = V6_STREAM_START;
  const bool converted = InPieces(in, [&](Bytes piece, bool final) {
    const std::optional<Text> share = CallSizing<Text>(
        [&](typename Text::value_type* to, std::size_t room) { return convert(stream, piece, final, to, room); });
    if (share) out += *share;
    return share.has_value();
  });
  return converted ? std::optional(out) : std::nullopt;
}

const Utf16Path kUtf16Paths[] = {
    {"Convert(span, u16string)",
     [](const Converters& c, Bytes in) -> std::optional<std::u16string> {
       std::u16string out;
       return c.publicClass.Convert(in, out) ? std::optional(out) : std::nullopt;
     }},
    {"Convert(pointer, length, u16string)",
     [](const Converters& c, Bytes in) -> std::optional<std::u16string> {
       std::u16string out;
       return c.publicClass.Convert(in.data(), in.size(), out) ? std::optional(out) : std::nullopt;
     }},
    {"Convert(span, span<char16_t>)",
     [](const Converters& c, Bytes in) -> std::optional<std::u16string> {
       std::u16string out(in.size(), u'#');
       return c.publicClass.Convert(in, std::span<char16_t>(out)) ? std::optional(out) : std::nullopt;
     }},
    {"native Convert",
     [](const Converters& c, Bytes in) -> std::optional<std::u16string> {
       std::u16string out;
       return c.native->Convert(in.data(), in.size(), out) ? std::optional(out) : std::nullopt;
     }},
    {"native Convert into a buffer",
     [](const Converters& c, Bytes in) -> std::optional<std::u16string> {
       std::u16string out(in.size(), u'#');
       return c.native->Convert(in.data(), in.size(), out.data()) ? std::optional(out) : std::nullopt;
     }},
    {"v6_converter_convert_utf16",
     [](const Converters& c, Bytes in) {
       return CallSizing<std::u16string>([&](char16_t* out, std::size_t room) {
         return v6_converter_convert_utf16(c.c.get(), in.data(), in.size(), out, room);
       });
     }},
    {"StreamConverter::Convert in pieces",
     [](const Converters& c, Bytes in) {
       StreamConverter stream(c.publicClass);
       return Streamed<std::u16string>(
           in, [&](Bytes piece, std::u16string& out) { return stream.Convert(piece, out); },
           [&](std::u16string& out) { return stream.Finish(out); });
     }},
    {"v6_stream_convert_utf16 in pieces",
     [](const Converters& c, Bytes in) {
       return StreamedThroughC<std::u16string>(
           in, [&](v6_stream& stream, Bytes piece, bool final, char16_t* out, std::size_t room) {
             return v6_stream_convert_utf16(c.c.get(), &stream, piece.data(), piece.size(), final, out, room);
           });
     }},
};

const Utf8Path kUtf8Paths[] = {
    {"ConvertToUtf8(span, string)",
     [](const Converters& c, Bytes in) -> std::optional<std::string> {
       std::string out;
       return c.publicClass.ConvertToUtf8(in, out) ? std::optional(out) : std::nullopt;
     }},
    {"ConvertToUtf8(span, span<char>)",
     [](const Converters& c, Bytes in) {
       return CallSizing<std::string>(
           [&](char* out, std::size_t room) { return c.publicClass.ConvertToUtf8(in, std::span<char>(out, room)); });
     }},
    {"native ConvertToUtf8",
     [](const Converters& c, Bytes in) -> std::optional<std::string> {
       std::string out;
       return c.native->ConvertToUtf8(in.data(), in.size(), out) ? std::optional(out) : std::nullopt;
     }},
    {"native ConvertToUtf8 into a buffer",
     [](const Converters& c, Bytes in) {
       return CallSizing<std::string>(
           [&](char* out, std::size_t room) { return c.native->ConvertToUtf8(in.data(), in.size(), out, room); });
     }},
    {"v6_converter_convert_utf8",
     [](const Converters& c, Bytes in) {
       return CallSizing<std::string>([&](char* out, std::size_t room) {
         return v6_converter_convert_utf8(c.c.get(), in.data(), in.size(), out, room);
       });
     }},
    {"StreamConverter::ConvertToUtf8 in pieces",
     [](const Converters& c, Bytes in) {
       StreamConverter stream(c.publicClass);
       return Streamed<std::string>(
           in, [&](Bytes piece, std::string& out) { return stream.ConvertToUtf8(piece, out); },
           [&](std::string& out) { return stream.FinishToUtf8(out); });
     }},
    {"v6_stream_convert_utf8 in pieces",
     [](const Converters& c, Bytes in) {
       return StreamedThroughC<std::string>(
           in, [&](v6_stream& stream, Bytes piece, bool final, char* out, std::size_t room) {
             return v6_stream_convert_utf8(c.c.get(), &stream, piece.data(), piece.size(), final, out, room);
           });
     }},
};

const ReversePath kReversePaths[] = {
    {"ConvertToVersion6",
     [](const Converters& c, std::u16string_view in) -> std::optional<ReverseResult> {
       ReverseResult out;
       return c.publicClass.ConvertToVersion6(in, out.bytes, &out.stats) ? std::optional(out) : std::nullopt;
     }},
    {"native ConvertToVersion6",
     [](const Converters& c, std::u16string_view in) -> std::optional<ReverseResult> {
       ReverseResult out;
       return c.native->ConvertToVersion6(in.data(), in.size(), out.bytes, &out.stats) ? std::optional(out)
                                                                                         : std::nullopt;
     }},
    {"v6_converter_convert_to_version6",
     [](const Converters& c, std::u16string_view in) -> std::optional<ReverseResult> {
       const std::size_t needed = v6_converter_convert_to_version6(c.c.get(), in.data(), in.size(), nullptr, 0, nullptr);
       if (needed == SIZE_MAX) return std::nullopt;
       ReverseResult out{std::string(needed, '\0'), {}};
       v6_reverse_stats stats{};
       Check(v6_converter_convert_to_version6(c.c.get(), in.data(), in.size(),
                                              reinterpret_cast<std::uint8_t*>(out.bytes.data()), needed, &stats) == needed,
             "the size needed does not change");
       out.stats = {stats.unrepresentable, stats.first_unrepresentable};
       return out;
     }},
};

// What the way back must give, checked against the table: units before the first unrepresentable
// one convert back exactly, unrepresentable ones become the default character, and every byte
// either converts back to its unit or is the default character.
void CheckReverse(const ReverseResult& result, const Table& table, std::uint8_t defaultChar,
                  std::u16string_view in) {
  Check(result.bytes.size() == in.size(), "one byte per code unit");
  const std::size_t exactUpTo = result.stats.unrepresentable > 0 ? result.stats.firstUnrepresentable : in.size();
  Check(exactUpTo < in.size() || result.stats.unrepresentable == 0, "the first unrepresentable unit is in range");
  std::size_t mismatches = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(result.bytes[i]);
    if (table[byte] == in[i]) continue;
    ++mismatches;
    Check(i >= exactUpTo && byte == defaultChar, "a unit that does not convert back is the default character");
  }
  Check(mismatches <= result.stats.unrepresentable, "every unit that does not convert back is counted");
  if (result.stats.unrepresentable > 0) {
    Check(static_cast<std::uint8_t>(result.bytes[exactUpTo]) == defaultChar, "the first unrepresentable unit");
  }
}

// v6_converter_convert_code_points in each unit size against the reference code points: the
// count and the largest, the code points where they fit, a failure where not.
void CheckCodePoints(const Converters& c, Bytes in, const std::optional<Table>& table) {
  std::uint32_t max = 0;
  const std::size_t count = v6_converter_convert_code_points(c.c.get(), in.data(), in.size(), nullptr, 0, 4, &max);
  if (!table) {
    Check(count == SIZE_MAX, "code points fail exactly when not ready");
    return;
  }
  const std::u32string expected = Reference::CodePoints(*table, in);
  Check(count == expected.size(), "the number of code points");
  Check(max == (expected.empty() ? 0 : *std::max_element(expected.begin(), expected.end())), "the largest");
  for (const std::size_t unitSize : {1u, 2u, 4u}) {
    std::u32string out(count, U'#');  // room for the widest units
    const std::size_t written =
        v6_converter_convert_code_points(c.c.get(), in.data(), in.size(), out.data(), count, unitSize, nullptr);
    if (unitSize < 4 && max >= (char32_t{1} << (8 * unitSize))) {
      Check(written == SIZE_MAX, "code points that do not fit fail");
      continue;
    }
    Check(written == count, "every code point is written");
    std::u32string widened;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(out.data());
    for (std::size_t i = 0; i < count; ++i) widened += Testing::LoadUnit(bytes + i * unitSize, unitSize);
    Check(widened == expected, "the code points");
  }
  const std::optional<std::u32string> streamed = StreamedThroughC<std::u32string>(
      in, [&](v6_stream& stream, Bytes piece, bool final, char32_t* out, std::size_t room) {
        return v6_stream_convert_code_points(c.c.get(), &stream, piece.data(), piece.size(), final, out, room, 4,
                                             nullptr);
      });
  Check(streamed == expected, "the code points in pieces");
}

// The reference every path must agree with; nullopt when the converters are not ready.
std::optional<std::u16string> Expected(const std::optional<Table>& table, Bytes in) {
  if (!table) return std::nullopt;
  return Reference::CodeUnits(*table, in);
}

// Reads the pairs from the input, writes them as the mapping file, and applies them to the
// code page's table: the table the converters should hold, or nullopt for an unsupported page.
std::optional<Table> WriteMappingFile(const Testing::Version6Folder& folder, std::int32_t codePage,
                                      Bytes& input) {
  const CodePageInfo* page = FindCodePage(codePage);
  Table table = page != nullptr ? page->byteToCodeUnit : Table{};
  std::string mapping;
  for (std::uint8_t pairs = TakeByte(input); pairs > 0 && input.size() >= 3; --pairs) {
    const std::uint8_t byte = TakeByte(input);
    const std::uint8_t low = TakeByte(input);
    const std::uint8_t high = TakeByte(input);
    const auto codeUnit = static_cast<char16_t>(low | high << 8);
    mapping += std::to_string(byte) + "\t" + std::to_string(codeUnit) + "\r\n";
    table[byte] = codeUnit;
  }
  folder.WriteMapping("de", mapping);
  return page != nullptr ? std::optional(table) : std::nullopt;
}

}  // namespace
}  // namespace Velmo::Version6::Fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Velmo::Version6;
  using namespace Velmo::Version6::Fuzzing;
  static const Testing::Version6Folder folder;

  Bytes input(data, size);
  const std::int32_t codePage = PickCodePage(TakeByte(input));
  const std::optional<Table> table = WriteMappingFile(folder, codePage, input);

  Converters converters;
  const std::string path = folder.Path().string();
  const bool ready = converters.publicClass.Init(path, "de", codePage);
  Check(ready == table.has_value(), "Init succeeds exactly for a supported code page");
  Check(converters.native->Init(Testing::ToUtf16(path).c_str(), u"de", codePage) == ready, "native Init agrees");
  Check(v6_converter_init(converters.c.get(), path.c_str(), "de", codePage) == (ready ? 1 : 0), "C Init agrees");

  Table held{};
  Check(converters.publicClass.GetByteToCodeUnitTable(held) == ready && (!ready || held == *table),
        "the converter holds the code page's table corrected by the pairs");

  const std::optional<std::u16string> expected = Expected(table, input);
  for (const Utf16Path& path16 : kUtf16Paths) {
    if (path16.convert(converters, input) != expected) Fail(path16.name);
  }

  // Every kernel this CPU can run, on the same table.
  if (table) {
    const Kernels::KernelTable kernelTable = Kernels::MakeKernelTable(*table);
    for (const Kernels::KernelInfo& kernel : Kernels::SupportedKernels()) {
      std::u16string out(input.size(), u'#');
      kernel.convert(kernelTable, input.data(), input.size(), out.data());
      if (out != *expected) Fail(std::string("kernel " + std::string(kernel.name)).c_str());
    }
  }

  std::optional<std::string> expectedUtf8;
  if (expected) {
    std::string utf8;
    if (AppendUtf16AsUtf8(*expected, utf8)) expectedUtf8 = std::move(utf8);  // none for a lone surrogate
  }
  for (const Utf8Path& path8 : kUtf8Paths) {
    if (path8.convert(converters, input) != expectedUtf8) Fail(path8.name);
  }

  // Every UTF-8 block encoder this CPU can run, into a buffer of exactly the result's size and
  // into one with room for the longest result.
  if (table) {
    for (const Kernels::KernelInfo& kernel : Kernels::SupportedKernels()) {
      if (kernel.encodeUtf8 == nullptr) continue;
      const ByteToUtf8 encoder(*table, kernel.encodeUtf8);
      const std::size_t rooms[] = {expectedUtf8 ? expectedUtf8->size() : 0,
                                   input.size() * ByteToUtf8::kMaxBytesPerByte};
      for (const std::size_t room : rooms) {
        std::string out(room, '#');
        const std::size_t written = encoder.Encode(input.data(), input.size(), out.data(), room);
        const std::optional<std::string> result =
            written == ByteToUtf8::kFailed ? std::nullopt : std::optional(out.substr(0, written));
        if (result != expectedUtf8) Fail(std::string("UTF-8 encoder " + std::string(kernel.name)).c_str());
      }
    }
  }

  CheckCodePoints(converters, input, table);

  std::u16string wide(input.size() / 2, u'\0');
  for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<char16_t>(input[2 * i] | input[2 * i + 1] << 8);
  const std::optional<ReverseResult> back = kReversePaths[0].convert(converters, wide);
  Check(back.has_value() == ready, "the way back works exactly when ready");
  if (back) CheckReverse(*back, *table, FindCodePage(codePage)->defaultChar, wide);
  for (const ReversePath& reverse : kReversePaths) {
    if (reverse.convert(converters, wide) != back) Fail(reverse.name);
  }
  return 0;
}
