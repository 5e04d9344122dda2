/*
 * Builds blocks with BlockFormat::fill, damages some of them the way a card might, and checks what
 * classify makes of each. A block is judged against the position it was read from and the number
 * of blocks written, and comes out whole, changed, overwritten by another position's block, or
 * corrupted. A table of cases covers single blocks; two further tests cover a run filled in one
 * call and how far two neighbouring blocks differ. The buffers come from alignedBuffer and nothing
 * is read from a device.
 */
#include "block_format.h"
#include "direct_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

using cardcheck::BlockFormat;
using cardcheck::BlockVerdict;

// An even number, so kTag + 1 and kTag ^ 1 in the table are the same other tag, one bit away from
// this one.
constexpr std::uint64_t kTag = 0x5b0c9e2a41d7f3e8ull;
constexpr std::size_t kBlock = card::kBlockBytes;
// Positions 0 to 63 count as written, so 42 and 3 can be recognised as other blocks, while 64 is
// the first that cannot.
constexpr std::uint64_t kWritten = 64;

// What a card may hand back for position 10 of a fill of 64 blocks.
struct BlockCase {
  const char* name;
  // A plain function pointer is enough, as the lambdas in the table capture nothing.
  void (*make)(const BlockFormat& format, unsigned char* block);
  cardcheck::BlockClass kind;
  // Compared only when the verdict is kOverwritten; in the other rows the 10 is merely the
  // position asked about.
  std::uint64_t holds;
};

void asWritten(const BlockFormat& format, unsigned char* block) { format.fill(10, 1, block); }

// An exclusive or, so flipping the same bit twice would restore it.
void flipBit(unsigned char* block, std::size_t byte, int bit) { block[byte] ^= static_cast<unsigned char>(1 << bit); }

const BlockCase kCases[] = {
    {"Whole", asWritten, cardcheck::kOk, 10},
    {"OneBitFlipped", [](const BlockFormat& f, unsigned char* b) { asWritten(f, b), flipBit(b, 100, 3); },
     cardcheck::kChanged, 10},
    {"BitOfItsPositionFlipped", [](const BlockFormat& f, unsigned char* b) { asWritten(f, b), flipBit(b, 16, 0); },
     cardcheck::kChanged, 10},
    {"LastBitFlipped", [](const BlockFormat& f, unsigned char* b) { asWritten(f, b), flipBit(b, kBlock - 1, 7); },
     cardcheck::kChanged, 10},
    {"FewBitsFlipped",
     [](const BlockFormat& f, unsigned char* b) {
       asWritten(f, b);
       // The bytes are 97 apart, from 40 to 3823, so no flip undoes another and all stay inside
       // the block. Forty changed bits must still count as damage to block 10, not as corruption.
       for (std::size_t n = 0; n < 40; ++n) flipBit(b, 40 + n * 97, static_cast<int>(n % 8));
     },
     cardcheck::kChanged, 10},
    {"LaterPosition", [](const BlockFormat& f, unsigned char* b) { f.fill(42, 1, b); }, cardcheck::kOverwritten, 42},
    {"EarlierPosition", [](const BlockFormat& f, unsigned char* b) { f.fill(3, 1, b); }, cardcheck::kOverwritten, 3},
    {"LaterPositionOneBitFlipped",
     [](const BlockFormat& f, unsigned char* b) { f.fill(42, 1, b), flipBit(b, 2000, 5); }, cardcheck::kOverwritten,
     42},
    {"PositionNeverWritten", [](const BlockFormat& f, unsigned char* b) { f.fill(kWritten, 1, b); },
     cardcheck::kCorrupted, 10},
    {"AnotherTag", [](const BlockFormat&, unsigned char* b) { BlockFormat(kTag + 1).fill(10, 1, b); },
     cardcheck::kCorrupted, 10},
    {"AnotherTagLaterPosition", [](const BlockFormat&, unsigned char* b) { BlockFormat(kTag ^ 1).fill(42, 1, b); },
     cardcheck::kCorrupted, 10},
    {"RandomBytes",
     [](const BlockFormat&, unsigned char* b) {
       // The fixed seed gives the same bytes on every run, so a failure can be repeated.
       std::mt19937_64 random(7);
       for (std::size_t i = 0; i < kBlock; ++i) b[i] = static_cast<unsigned char>(random());
     },
     cardcheck::kCorrupted, 10},
    {"Zeros", [](const BlockFormat&, unsigned char* b) { std::memset(b, 0, kBlock); }, cardcheck::kCorrupted, 10},
    {"SecondHalfOfAnotherPosition",
     [](const BlockFormat& f, unsigned char* b) {
       asWritten(f, b);
       auto other = cardcheck::alignedBuffer(kBlock);
       f.fill(42, 1, other.get());
       // The first half still belongs to position 10 and the second to 42. With half a block wrong
       // for either position, the verdict must name neither.
       std::memcpy(b + kBlock / 2, other.get() + kBlock / 2, kBlock / 2);
     },
     cardcheck::kCorrupted, 10},
};

class BlockClassification : public testing::TestWithParam<BlockCase> {};

TEST_P(BlockClassification, Case) {
  const BlockFormat format(kTag);
  auto block = cardcheck::alignedBuffer(kBlock);
  GetParam().make(format, block.get());
  // Each case is read as though from position 10, whatever position it was filled for.
  const BlockVerdict verdict = format.classify(block.get(), 10, kWritten);
  EXPECT_EQ(verdict.kind, GetParam().kind);
  if (verdict.kind == cardcheck::kOverwritten) {
    EXPECT_EQ(verdict.holds, GetParam().holds);
  }
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Card, BlockClassification, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

TEST(CardBlockFormat, RunOfBlocksIsEachPositionsOwn) {
  const BlockFormat format(kTag);
  auto run = cardcheck::alignedBuffer(8 * kBlock);
  // One call fills positions 100 to 107, one after another in the buffer.
  format.fill(100, 8, run.get());
  for (std::uint64_t n = 0; n < 8; ++n) {
    EXPECT_EQ(format.classify(run.get() + n * kBlock, 100 + n, 200).kind, cardcheck::kOk) << n;
    if (n > 0) {
      // The same block asked for as position 100 must report the position it really holds. Block 0
      // is skipped because it does belong at 100, and the written count of 200 keeps all eight
      // positions valid.
      const BlockVerdict verdict = format.classify(run.get() + n * kBlock, 100, 200);
      EXPECT_EQ(verdict.kind, cardcheck::kOverwritten) << n;
      EXPECT_EQ(verdict.holds, 100 + n);
    }
  }
}

// Two blocks of one tag differ in about half their bits everywhere, so that a few changed
// bits never make one position's block pass for another's.
TEST(CardBlockFormat, NeighboursDifferInMostBits) {
  const BlockFormat format(kTag);
  auto run = cardcheck::alignedBuffer(2 * kBlock);
  format.fill(0, 2, run.get());
  int differ = 0;
  // The first 32 bytes are left out, so the count rests on the rest of the block alone.
  for (std::size_t i = 32; i < kBlock; ++i) differ += __builtin_popcount(run[i] ^ run[kBlock + i]);
  // Of 32512 bits about 16256 should differ; asking for more than a third, 10837, leaves ample
  // room for chance.
  EXPECT_GT(differ, (kBlock - 32) * 8 / 3);
}

}  // namespace
