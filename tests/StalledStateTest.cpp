// An allocation failure inside Init, made to happen by a global allocator that refuses large
// blocks on request. Kept in its own program so the replacement allocator affects nothing else.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "TestSupport.h"
#include "velmo/version6/Version6ToWideCharConverter.h"
#include "velmo/version6/version6.h"

namespace {
std::atomic<std::size_t> refuseFromSize{0};  // 0: refuse nothing
std::atomic<int> largeAllocationsToAllow{0};  // how many of those still to allow first
}

// The replacements pair malloc with free; GCC checks free against the operator new it sees the
// pointer come from, not against the replacement's own body.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  const std::size_t limit = refuseFromSize.load();
  if (limit != 0 && size >= limit && largeAllocationsToAllow.fetch_sub(1) <= 0) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace Velmo::Version6 {
namespace {

class AllocationFailure : public testing::Test {
 protected:
  AllocationFailure() { folder.WriteMapping("de", "21\t167\n"); }

  bool Init() { return converter.Init(folder.Path16().c_str(), u"de", 850); }

  // Runs Init while every allocation of at least `size` bytes fails, but for the first `allowed`.
  void InitRefusingAllocationsFrom(std::size_t size, int allowed = 0) {
    refuseFromSize = size;
    largeAllocationsToAllow = allowed;
    EXPECT_THROW(Init(), std::bad_alloc);
    refuseFromSize = 0;
  }

  // Converts byte 21 into a result that held "previous".
  std::pair<bool, std::u16string> ConvertMarker() const {
    const std::uint8_t byte = 21;
    std::u16string converted = u"previous";
    const bool ok = converter.Convert(&byte, 1, converted);
    return {ok, converted};
  }

  Testing::Version6Folder folder;
  Version6ToWideCharConverter converter;
};

TEST_F(AllocationFailure, InsideNativeInitLeavesTheObjectStalledUntilDispose) {
  // The converter itself (about 70 KB) is allocated; the next large block, a string of seeding
  // (64 KB or more), is refused.
  InitRefusingAllocationsFrom(60 * 1024, 1);
  EXPECT_EQ(ConvertMarker(), std::pair(false, std::u16string())) << "stalled: the result is set to empty";
  EXPECT_FALSE(Init()) << "stalled: Init is refused";
  std::string back = "previous";
  EXPECT_FALSE(converter.ConvertToVersion6(u"\u00a7", back)) << "stalled: no way back";
  EXPECT_EQ(back, "previous");
  std::array<char16_t, 256> table{};
  EXPECT_FALSE(converter.GetByteToCodeUnitTable(table)) << "stalled: no table";

  converter.Dispose();
  EXPECT_EQ(ConvertMarker(), std::pair(false, std::u16string(u"previous"))) << "disposed: empty again";
  ASSERT_TRUE(Init());
  EXPECT_EQ(ConvertMarker(), std::pair(true, std::u16string(u"\u00a7")));
}

TEST_F(AllocationFailure, OfTheConverterItselfLeavesTheObjectEmpty) {
  InitRefusingAllocationsFrom(60 * 1024);
  EXPECT_EQ(ConvertMarker(), std::pair(false, std::u16string(u"previous")));
  EXPECT_TRUE(Init());
}

TEST_F(AllocationFailure, InTheCInterfaceIsAFailedInitThatCanBeRetried) {
  v6_converter* c = v6_converter_new();
  refuseFromSize = 60 * 1024;
  EXPECT_EQ(v6_converter_init(c, folder.Path8().c_str(), "de", 850), 0);
  refuseFromSize = 0;
  EXPECT_STREQ(v6_converter_error(c), "out of memory");
  EXPECT_EQ(v6_converter_convert_utf16(c, nullptr, 0, nullptr, 0), SIZE_MAX);
  EXPECT_EQ(v6_converter_init(c, folder.Path8().c_str(), "de", 850), 1) << v6_converter_error(c);
  v6_converter_free(c);
}

}  // namespace
}  // namespace Velmo::Version6
