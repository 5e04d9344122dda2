/*
 * Checks the memory area of the integer stress test: how many bytes it needs, what a fill writes
 * into it and what the reading sum makes of it. Fill and sum are steered by process-wide values,
 * mempasses and outerLoop, and readData leaves its sum in calcResult as well as returning it. An
 * area must be filled before it is read, and filled again after a changed word has moved the sum,
 * because the sum is also stored in word 0.
 */
#include "intstress_fixtures.h"

#include <gtest/gtest.h>

// The size is kb x 1024 + 256, so 8 gives 8192 + 256 = 8448; a negative kb or a size above the
// limit gives no value.
TEST(AreaBytes, KBytesAndTheExtraWordsOrAnAllocationFailure) {
  constexpr unsigned long long k32 = 0xFFFFFFFFull;  // size_t of the board
  const struct {
    int kb;
    unsigned long long limit;
    std::optional<unsigned long long> bytes;
  } cases[] = {
      {8, k32, 8448},
      {65536, k32, 67109120},
      {4194303, k32, 4294966528ull},
      {4194304, k32, std::nullopt},  // K x 1024 + 256 just past 4 GBytes
      {2147483647, k32, std::nullopt},
      {2097152, 0xFFFFFFFFFFFFFFFFull, 2147483904ull},  // K x 1024 past the int range
      {-1, k32, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto bytes = intstress::areaBytes(c.kb, c.limit);
    if (c.bytes && *c.bytes <= SIZE_MAX) {
      ASSERT_TRUE(bytes.has_value()) << c.kb;
      EXPECT_EQ(*bytes, *c.bytes) << c.kb;
    } else {
      EXPECT_FALSE(bytes.has_value()) << c.kb;
    }
  }
  if (sizeof(std::size_t) == 4) {
    EXPECT_FALSE(intstress::areaBytes(4194304).has_value());
  }
}

class DataArea : public ::testing::Test {
 protected:
  // The tests change mempasses and outerLoop, which would otherwise last into the next test.
  void SetUp() override { resetIntstress(); }
};

TEST_F(DataArea, FourWordGroupsOverTheRegionAndEightWordsMore) {
  for (int kb : {1, 3}) {
    for (int row = 0; row < 6; ++row) {
      SmallArea area(kb);
      area.fill(row);
      const std::size_t n = 256 * static_cast<std::size_t>(kb);
      for (std::size_t w = 0; w < n + 8; ++w) {
        // Word 13 lies in group 13 / 4 = 3, an odd one, and so holds pattern2.
        const std::uint32_t expected = (w / 4) % 2 == 0 ? intstress::pattern1[row] : intstress::pattern2[row];
        ASSERT_EQ(area[w], expected) << "kb " << kb << " row " << row << " word " << w;
      }
      for (std::size_t w = n + 8; w < area.size(); ++w) ASSERT_EQ(area[w], SmallArea::kUntouched) << w;
    }
  }
}

TEST_F(DataArea, NoBlocksWritesNothingBeyondThePlacedWords) {
  SmallArea area(1);
  intstress::mempasses = 0;
  area.fill(2);
  EXPECT_EQ(area[7], 0x5A5A5A5Au);
  EXPECT_EQ(area[8], SmallArea::kUntouched);
}

TEST_F(DataArea, SumOfAnIntactAreaIsTheFirstPattern) {
  SmallArea area(2);
  for (int row = 0; row < 6; ++row) {
    area.fill(row);
    for (std::uint32_t sweeps : {1u, 2u, 3u, 100u}) {
      intstress::outerLoop = sweeps;
      // No refill is needed between sweep counts: an intact sum puts pattern1 back into word 0,
      // which held it already.
      EXPECT_EQ(intstress::readData(), intstress::pattern1[row]) << row << " " << sweeps;
      EXPECT_EQ(intstress::calcResult, intstress::pattern1[row]);
      EXPECT_EQ(area[0], intstress::pattern1[row]);
    }
  }
}

TEST_F(DataArea, OneChangedWordMovesTheSumByItsWeightPerSweep) {
  // Weight by position modulo 4: 1, -1, 2, -1, negated where the sum subtracts the word.
  const struct {
    std::size_t word;
    std::uint32_t change;
    std::uint32_t sweeps;
    std::uint32_t shift;
  } cases[] = {
      {8, 1, 3, 3},
      {1, 1, 1, 1},
      {2, 5, 1, 0u - 10},
      {3, 1, 2, 2},
      {4, 1, 2, 0u - 2},
      {10, 1, 4, 8},
      {13, 7, 1, 0u - 7},
      {15, 1, 1, 0u - 1},
      {40, 1, 1, 1},                  // second block
      {511, 1, 2, 0u - 2},            // last word of the tested region
      {512, 1, 5, 0},                 // written only, never read
      {8, 0xFFFFFFFFu, 1, 0xFFFFFFFFu},  // the sums wrap modulo 2^32
      {6, 0x80000000u, 1, 0},         // twice 2^31 is 0 modulo 2^32
  };
  SmallArea area(2);
  for (const auto& c : cases) {
    area.fill(2);
    area[c.word] += c.change;
    intstress::outerLoop = c.sweeps;
    // Word 2 raised by 5 has weight 2 and is subtracted, so one sweep moves the sum by -10,
    // written 0u - 10.
    EXPECT_EQ(intstress::readData(), intstress::pattern1[2] + c.shift) << "word " << c.word;
    EXPECT_EQ(area[0], intstress::calcResult);
  }
}
