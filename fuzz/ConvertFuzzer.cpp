// Arbitrary tables and inputs through every conversion path, each compared with a plain
// reference loop over a table built from the code page and the mapping pairs. Input layout:
//   byte 0       code page selector (see PickCodePage; an unsupported one must make every
//                path fail)
//   byte 1       number of mapping pairs n
//   3 n bytes    the pairs: byte, code unit (low byte, high byte), written as a mapping file
//   the rest     the text to convert
// To check a new conversion path, add one entry to kUtf16Paths or kUtf8Paths.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "FuzzSupport.h"
#include "TestSupport.h"
#include "converter/CVersion6ToWideCharConverter.h"
#include "velmo/version6/CodePages.h"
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

// Calls a C interface function of the "size needed, written only when it fits" kind: first too
// small a buffer (which must stay untouched), then one of the size it asked for.
template <typename Text, typename Function>
std::optional<Text> CallSizing(Function function, const Converters& converters, Bytes in) {
  constexpr auto kSentinel = static_cast<typename Text::value_type>('#');
  const std::size_t needed = function(converters.c.get(), in.data(), in.size(), nullptr, 0);
  if (needed == SIZE_MAX) return std::nullopt;
  if (needed > 0) {
    Text tooSmall(needed - 1, kSentinel);
    Check(function(converters.c.get(), in.data(), in.size(), tooSmall.data(), tooSmall.size()) == needed &&
              tooSmall == Text(needed - 1, kSentinel),
          "a buffer that is too small stays untouched");
  }
  Text out(needed, kSentinel);
  Check(function(converters.c.get(), in.data(), in.size(), out.data(), out.size()) == needed,
        "the size needed does not change");
  return out;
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
    {"native Convert",
     [](const Converters& c, Bytes in) -> std::optional<std::u16string> {
       std::u16string out;
       return c.native->Convert(in.data(), in.size(), out) ? std::optional(out) : std::nullopt;
     }},
    {"v6_converter_convert_utf16",
     [](const Converters& c, Bytes in) { return CallSizing<std::u16string>(v6_converter_convert_utf16, c, in); }},
};

const Utf8Path kUtf8Paths[] = {
    {"v6_converter_convert_utf8",
     [](const Converters& c, Bytes in) { return CallSizing<std::string>(v6_converter_convert_utf8, c, in); }},
};

// The plain loop every path must agree with; nullopt when the converters are not ready.
std::optional<std::u16string> Reference(const std::optional<Table>& table, Bytes in) {
  if (!table) return std::nullopt;
  std::u16string out;
  for (const std::uint8_t byte : in) out += (*table)[byte];
  return out;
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

  const std::optional<std::u16string> expected = Reference(table, input);
  for (const Utf16Path& path16 : kUtf16Paths) {
    if (path16.convert(converters, input) != expected) Fail(path16.name);
  }

  std::optional<std::string> expectedUtf8;
  if (expected) {
    std::string utf8;
    if (AppendUtf16AsUtf8(*expected, utf8)) expectedUtf8 = std::move(utf8);  // none for a lone surrogate
  }
  for (const Utf8Path& path8 : kUtf8Paths) {
    if (path8.convert(converters, input) != expectedUtf8) Fail(path8.name);
  }
  return 0;
}
