/*
 * Checks that allocateIoBuffer places dataInOut on a page boundary within the block at
 * uadataInOut, and that dataInOut is null after a failure or a release. The allocator is passed
 * in, so a test can choose the block's address or refuse memory. Both pointers are globals shared
 * by the tests, which begin with resetStorestress.
 */
#include "storestress_fixtures.h"

#include <cstdlib>

TEST(IoBuffer, PageAlignedInsideItsAllocation) {
  resetStorestress();
  const std::uintptr_t page = static_cast<std::uintptr_t>(getpagesize());
  // An allocation that starts just past a page boundary needs almost the whole extra page.
  alignas(65536) static char arena[4 * 65536];
  static std::size_t skip = 0;
  const storestress::Allocator offset = [](std::size_t) -> void* { return arena + skip; };
  // With a 4096-byte page, a start of 1 has to move up 4095 bytes to be aligned, and a start of
  // 4095 just 1.
  for (std::size_t start : {std::size_t{0}, std::size_t{1}, std::size_t{16}, static_cast<std::size_t>(page - 1)}) {
    skip = start;
    ASSERT_TRUE(storestress::allocateIoBuffer(storestress::dataSize, offset));
    const auto begin = reinterpret_cast<std::uintptr_t>(storestress::uadataInOut);
    const auto aligned = reinterpret_cast<std::uintptr_t>(storestress::dataInOut);
    EXPECT_EQ(aligned % page, 0u) << start;
    EXPECT_GE(aligned, begin) << start;
    EXPECT_LE(aligned + storestress::dataSize, begin + storestress::dataSize + page) << start;
    storestress::uadataInOut = nullptr;  // not the heap's
  }

  ASSERT_TRUE(storestress::allocateIoBuffer(storestress::dataSize, std::malloc));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(storestress::dataInOut) % page, 0u);
  // Writes all 16384 words, so the whole length has to be usable.
  for (int w = 0; w < storestress::blockSize; ++w) storestress::dataInOut[w] = static_cast<std::uint32_t>(w);
  EXPECT_EQ(storestress::dataInOut[storestress::blockSize - 1], 16383u);
  storestress::releaseIoBuffer();
  EXPECT_EQ(storestress::dataInOut, nullptr);
  // A second release must find nothing left to free.
  storestress::releaseIoBuffer();
}

TEST(IoBuffer, NoMemoryLeavesNoBuffer) {
  resetStorestress();
  EXPECT_FALSE(storestress::allocateIoBuffer(storestress::dataSize, [](std::size_t) -> void* { return nullptr; }));
  EXPECT_EQ(storestress::uadataInOut, nullptr);
  EXPECT_EQ(storestress::dataInOut, nullptr);
}
