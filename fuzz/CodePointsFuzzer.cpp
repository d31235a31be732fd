// v6_converter_convert_code_points against a plain reference: the bytes through the converter's
// table (the code page's, corrected by the mapping pairs), surrogate pairs joined. Converters of
// every state are made once: ready ones with and without surrogates and with code units above
// 255, one never initialised and one whose init failed. Each input chooses a converter and the
// call's arguments, so that size queries, buffers too small, unit sizes too narrow and invalid
// ones are all tried; the result, the largest code point and every unit written are checked,
// and that nothing is written beyond the buffer or where the result does not fit.
// Input layout:
//   byte 0    the converter
//   byte 1    the unit size: 1, 2, 4, or an invalid 0 or 3
//   byte 2    bit 0: no output buffer (a size query); bit 1: no largest code point asked for;
//             bits 2-3: the buffer's room: exactly the result, one unit less, none, or more
//   the rest  the Version 6 bytes
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "TestSupport.h"
#include "reference/Reference.h"
#include "velmo/version6/CodePages.h"
#include "velmo/version6/version6.h"

namespace Velmo::Version6::Fuzzing {
namespace {

using Table = std::array<char16_t, 256>;
using ConverterPtr = std::unique_ptr<v6_converter, void (*)(v6_converter*)>;

struct Pair {
  std::uint8_t byte;
  char16_t codeUnit;
};

struct Subject {
  ConverterPtr converter{nullptr, v6_converter_free};
  std::optional<Table> table;  // the table it converts with; none when it is not ready
};

// A converter initialised from `codePage` and `pairs`, and the table it should hold.
Subject ReadySubject(const Testing::Version6Folder& folder, const char* language, std::int32_t codePage,
                     const std::vector<Pair>& pairs) {
  Table table = FindCodePage(codePage)->byteToCodeUnit;
  std::string mapping;
  for (const Pair& pair : pairs) {
    mapping += std::to_string(pair.byte) + "\t" + std::to_string(pair.codeUnit) + "\n";
    table[pair.byte] = pair.codeUnit;
  }
  folder.WriteMapping(language, mapping);
  Subject subject{ConverterPtr(v6_converter_new(), v6_converter_free), table};
  Check(v6_converter_init(subject.converter.get(), folder.Path().string().c_str(), language, codePage) == 1,
        "the fuzz target's converters initialise");
  return subject;
}

const std::vector<Subject>& Subjects() {
  static const Testing::Version6Folder folder;
  static const std::vector<Subject> subjects = [] {
    std::vector<Subject> made;
    made.push_back(ReadySubject(folder, "plain", 850, {{21, 167}, {213, 8364}}));
    made.push_back(ReadySubject(folder, "pairs", 1252,
                                {{200, 0xD83D}, {201, 0xDE00}, {202, 0xDBFF}, {203, 0xDFFF}, {204, 0xFFFF}, {0, 0xDC00}}));
    made.push_back(ReadySubject(folder, "latin1", 28591, {}));  // every code unit below 256
    made.push_back({ConverterPtr(v6_converter_new(), v6_converter_free), std::nullopt});
    Subject failed{ConverterPtr(v6_converter_new(), v6_converter_free), std::nullopt};
    Check(v6_converter_init(failed.converter.get(), folder.Path().string().c_str(), "missing", 850) == 0,
          "an init without a mapping file fails");
    made.push_back(std::move(failed));
    return made;
  }();
  return subjects;
}

}  // namespace
}  // namespace Velmo::Version6::Fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Velmo::Version6;
  using namespace Velmo::Version6::Fuzzing;
  constexpr std::uint8_t kSentinel = 0xA5;
  std::span<const std::uint8_t> input(data, size);
  const auto& subjects = Subjects();
  const Subject& subject = subjects[TakeByte(input) % subjects.size()];
  const std::size_t unitSize = std::array<std::size_t, 5>{1, 2, 4, 0, 3}[TakeByte(input) % 5];
  const std::uint8_t flags = TakeByte(input);
  const bool sizeQuery = (flags & 1) != 0;
  const bool askMax = (flags & 2) == 0;

  const bool valid = subject.table && (unitSize == 1 || unitSize == 2 || unitSize == 4);
  const std::u32string expected = subject.table ? Reference::CodePoints(*subject.table, input) : std::u32string();
  const std::size_t count = expected.size();
  const std::size_t room = std::array<std::size_t, 4>{count, count > 0 ? count - 1 : 0, 0, count + 3}[flags >> 2 & 3];

  // The buffer has room for `room` units of the widest size and a tail that must stay untouched.
  std::vector<std::uint8_t> out(room * 4 + 16, kSentinel);
  std::uint32_t max = 0xDEADBEEF;
  const std::size_t result = v6_converter_convert_code_points(subject.converter.get(), input.data(), input.size(),
                                                              sizeQuery ? nullptr : out.data(), room, unitSize,
                                                              askMax ? &max : nullptr);
  if (!valid) {
    Check(result == SIZE_MAX, "fails on a converter that is not ready and on an invalid unit size");
    return 0;
  }
  const char32_t largest = expected.empty() ? 0 : *std::max_element(expected.begin(), expected.end());
  const bool writes = !sizeQuery && count <= room;
  const bool fits = unitSize == 4 || largest < (char32_t{1} << (8 * unitSize));
  if (askMax && writes && !fits) {
    // A conversion may stop at the first code point that does not fit.
    Check(max >= (char32_t{1} << (8 * unitSize)) && max <= largest, "a code point that does not fit");
  } else if (askMax) {
    Check(max == largest, "the largest code point");
  }
  if (!writes) {
    Check(result == count, "the number of code points, without writing");
    Check(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == kSentinel; }), "nothing written");
    return 0;
  }
  if (!fits) {
    Check(result == SIZE_MAX, "code points too large for the unit size fail");
  } else {
    Check(result == count, "the number of code points written");
    for (std::size_t i = 0; i < count; ++i) {
      Check(Testing::LoadUnit(out.data() + i * unitSize, unitSize) == expected[i], "the code points written");
    }
  }
  Check(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(room * unitSize), out.end(),
                    [](std::uint8_t b) { return b == kSentinel; }),
        "nothing written beyond the room given");
  return 0;
}
