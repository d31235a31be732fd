// Many threads at once: converting on one ready object through every conversion path, both
// directions, and initialising separate objects (which share the code page services).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "velmo/version6/CodePages.h"
#include "velmo/version6/Version6ToWideCharConverter.h"
#include "velmo/version6/version6.h"

namespace Velmo::Version6 {
namespace {

using Testing::AllBytes;
using Testing::Version6Folder;

constexpr int kThreads = 16;
constexpr int kRoundsPerThread = 200;

// Runs `work(threadIndex)` on kThreads threads that start together as far as possible.
void RunOnThreads(const std::function<void(int)>& work) {
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int i = 0; i < kThreads; ++i) threads.emplace_back(work, i);
  for (std::thread& thread : threads) thread.join();
}

// Inputs of different lengths, each holding every byte value.
std::vector<std::vector<std::uint8_t>> Inputs() {
  std::vector<std::vector<std::uint8_t>> inputs;
  for (const std::size_t length : {1u, 7u, 256u, 4096u}) {
    std::vector<std::uint8_t> input(length);
    for (std::size_t i = 0; i < length; ++i) input[i] = static_cast<std::uint8_t>(i * 7 + length);
    inputs.push_back(std::move(input));
  }
  inputs.push_back(AllBytes());
  return inputs;
}

// A way to convert on a shared ready converter; returns the UTF-16 result or, on failure, a
// marker that never equals a real result.
using ConversionPath = std::function<std::u16string(const std::vector<std::uint8_t>&)>;

class OneReadyConverter : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.WriteMapping("de", "21\t167\r\n158\t8222\r\n159\t8220\r\n213\t8364\r\n");
    ASSERT_TRUE(converter.Init(folder.Path().string(), "de", 850)) << converter.LastInitReport().Message();
    ASSERT_EQ(v6_converter_init(cConverter, folder.Path8().c_str(), "de", 850), 1) << v6_converter_error(cConverter);
  }
  void TearDown() override { v6_converter_free(cConverter); }

  std::vector<ConversionPath> Paths() const {
    const std::u16string failed = u"<failed>";
    return {
        [&, failed](const std::vector<std::uint8_t>& in) {
          std::u16string out;
          return converter.Convert(std::span<const std::uint8_t>(in), out) ? out : failed;
        },
        [&, failed](const std::vector<std::uint8_t>& in) {
          std::u16string out;
          return converter.Convert(in.data(), in.size(), out) ? out : failed;
        },
        [&, failed](const std::vector<std::uint8_t>& in) {
          std::u16string out(in.size(), u'\0');
          return converter.Convert(std::span<const std::uint8_t>(in), std::span<char16_t>(out)) ? out : failed;
        },
        [&, failed](const std::vector<std::uint8_t>& in) {
          std::u16string out(in.size(), u'\0');
          return v6_converter_convert_utf16(cConverter, in.data(), in.size(), out.data(), out.size()) == in.size()
                     ? out
                     : failed;
        },
    };
  }

  Version6Folder folder;
  Version6ToWideCharConverter converter;
  v6_converter* cConverter = v6_converter_new();
};

TEST_F(OneReadyConverter, ManyThreadsGetTheSameResultsAsOne) {
  const auto inputs = Inputs();
  const auto paths = Paths();
  std::vector<std::u16string> expected;
  for (const auto& input : inputs) {
    std::u16string out;
    ASSERT_TRUE(converter.Convert(input, out));
    expected.push_back(out);
  }

  std::vector<int> mismatches(kThreads, 0);
  RunOnThreads([&](int thread) {
    for (int round = 0; round < kRoundsPerThread; ++round) {
      const std::size_t which = static_cast<std::size_t>(thread + round) % inputs.size();
      for (const ConversionPath& path : paths) {
        if (path(inputs[which]) != expected[which]) ++mismatches[static_cast<std::size_t>(thread)];
      }
    }
  });
  EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

TEST_F(OneReadyConverter, Utf8ConversionFromManyThreads) {
  const std::vector<std::uint8_t> input = AllBytes();
  const std::size_t needed = v6_converter_convert_utf8(cConverter, input.data(), input.size(), nullptr, 0);
  ASSERT_NE(needed, SIZE_MAX);
  std::string expected(needed, '\0');
  ASSERT_EQ(v6_converter_convert_utf8(cConverter, input.data(), input.size(), expected.data(), needed), needed);

  std::vector<int> mismatches(kThreads, 0);
  RunOnThreads([&](int thread) {
    for (int round = 0; round < kRoundsPerThread; ++round) {
      std::string out(needed, '\0');
      std::string fromClass;
      if (v6_converter_convert_utf8(cConverter, input.data(), input.size(), out.data(), needed) != needed ||
          out != expected || !converter.ConvertToUtf8(input, fromClass) || fromClass != expected) {
        ++mismatches[static_cast<std::size_t>(thread)];
      }
    }
  });
  EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

TEST_F(OneReadyConverter, TheWayBackFromManyThreads) {
  const std::u16string text = u"Gr\u00FC\u00DFe \u00A7 \u20AC \u201E\u201C \u4E00";
  std::string expected;
  ReverseStats expectedStats;
  ASSERT_TRUE(converter.ConvertToVersion6(text, expected, &expectedStats));

  std::vector<int> mismatches(kThreads, 0);
  RunOnThreads([&](int thread) {
    for (int round = 0; round < kRoundsPerThread; ++round) {
      std::string fromClass;
      ReverseStats stats;
      std::string fromC(text.size(), '\0');
      v6_reverse_stats cStats{};
      const bool same =
          converter.ConvertToVersion6(text, fromClass, &stats) && fromClass == expected &&
          stats.unrepresentable == expectedStats.unrepresentable &&
          v6_converter_convert_to_version6(cConverter, text.data(), text.size(),
                                           reinterpret_cast<std::uint8_t*>(fromC.data()), fromC.size(),
                                           &cStats) == text.size() &&
          fromC == expected && cStats.unrepresentable == expectedStats.unrepresentable;
      if (!same) ++mismatches[static_cast<std::size_t>(thread)];
    }
  });
  EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

TEST(SeparateConverters, InitialiseConcurrentlyWithDifferentCodePages) {
  Version6Folder folder;
  folder.WriteMapping("de", "21\t167\n");
  const std::vector<std::uint8_t> input = AllBytes();
  const std::int32_t codePages[] = {437, 850, 852, 1250, 1252, 28591, 866, 1047};
  constexpr std::size_t kCodePages = std::size(codePages);

  std::vector<std::u16string> expected;
  for (const std::int32_t codePage : codePages) {
    Version6ToWideCharConverter converter;
    ASSERT_TRUE(converter.Init(folder.Path().string(), "de", codePage)) << converter.LastInitReport().Message();
    std::u16string out;
    ASSERT_TRUE(converter.Convert(input, out));
    expected.push_back(out);
  }

  std::vector<int> mismatches(kThreads, 0);
  RunOnThreads([&](int thread) {
    for (int round = 0; round < 4; ++round) {
      const std::size_t which = static_cast<std::size_t>(thread + round) % kCodePages;
      Version6ToWideCharConverter converter;
      std::u16string out;
      if (!converter.Init(folder.Path().string(), "de", codePages[which]) || !converter.Convert(input, out) ||
          out != expected[which]) {
        ++mismatches[static_cast<std::size_t>(thread)];
      }
    }
  });
  EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

}  // namespace
}  // namespace Velmo::Version6
