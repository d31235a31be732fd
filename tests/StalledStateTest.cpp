// An allocation failure inside Init, made to happen by a global allocator that refuses large
// blocks on request. Kept in its own program so the replacement allocator affects nothing else.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "TestSupport.h"
#include "velmo/version6/Version6ToWideCharConverter.h"

namespace {
std::atomic<std::size_t> refuseFromSize{0};  // 0: refuse nothing
}

void* operator new(std::size_t size) {
  const std::size_t limit = refuseFromSize.load();
  if (limit != 0 && size >= limit) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace Velmo::Version6 {
namespace {

class RefuseLargeAllocations {
 public:
  explicit RefuseLargeAllocations(std::size_t fromSize) { refuseFromSize = fromSize; }
  ~RefuseLargeAllocations() { refuseFromSize = 0; }
};

TEST(AllocationFailure, InsideNativeInitLeavesTheObjectStalledUntilDispose) {
  Testing::Version6Folder folder;
  folder.WriteMapping("de", "21\t167\n");
  Version6ToWideCharConverter converter;
  {
    // The converter itself (about 66 KB) is allocated; seeding's 128 KB string is refused.
    RefuseLargeAllocations refuse(100 * 1024);
    EXPECT_THROW(converter.Init(folder.Path16().c_str(), u"de", 850), std::bad_alloc);
  }
  const std::uint8_t byte = 21;
  std::u16string converted = u"previous";
  EXPECT_FALSE(converter.Convert(&byte, 1, converted));
  EXPECT_EQ(converted, u"") << "a stalled converter sets the result to the empty string";
  EXPECT_FALSE(converter.Init(folder.Path16().c_str(), u"de", 850)) << "stalled: Init is refused";

  converter.Dispose();
  converted = u"previous";
  EXPECT_FALSE(converter.Convert(&byte, 1, converted));
  EXPECT_EQ(converted, u"previous") << "disposed: empty again";
  ASSERT_TRUE(converter.Init(folder.Path16().c_str(), u"de", 850));
  EXPECT_TRUE(converter.Convert(&byte, 1, converted));
  EXPECT_EQ(converted, u"\u00a7");
}

TEST(AllocationFailure, OfTheConverterItselfLeavesTheObjectEmpty) {
  Testing::Version6Folder folder;
  folder.WriteMapping("de", "21\t167\n");
  Version6ToWideCharConverter converter;
  {
    RefuseLargeAllocations refuse(60 * 1024);
    EXPECT_THROW(converter.Init(folder.Path16().c_str(), u"de", 850), std::bad_alloc);
  }
  const std::uint8_t byte = 21;
  std::u16string converted = u"previous";
  EXPECT_FALSE(converter.Convert(&byte, 1, converted));
  EXPECT_EQ(converted, u"previous");
  EXPECT_TRUE(converter.Init(folder.Path16().c_str(), u"de", 850));
}

}  // namespace
}  // namespace Velmo::Version6
