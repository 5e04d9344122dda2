/*
 * Checks planFill's arithmetic on literal card and free sizes. The free space loses a margin, may
 * be capped by a limit, is cut down to whole blocks of 4096 bytes, and is then split into files of
 * the asked size, the last one taking what remains.
 */
#include "fill_plan.h"

#include <gtest/gtest.h>

namespace {

using cardcheck::FillAsk;
using cardcheck::planFill;

constexpr std::uint64_t MiB = 1ull << 20;
constexpr std::uint64_t GiB = 1ull << 30;

// A limit or margin left out stays empty, which is not the same as 0: an empty margin lets
// planFill work one out, a margin of 0 is used as given.
FillAsk ask(std::uint64_t fileBytes, std::optional<std::uint64_t> limit = std::nullopt,
            std::optional<std::uint64_t> margin = std::nullopt) {
  FillAsk made;
  made.fileBytes = fileBytes;
  made.limit = limit;
  made.margin = margin;
  return made;
}

TEST(CardFillPlan, MarginIsOnePercentOfTheFreeSpace) {
  const auto plan = planFill(32 * GiB, 30 * GiB, ask(GiB));
  EXPECT_EQ(plan.marginBytes, 30 * GiB / 100);
  // 32212254720 less 322122547 is 31890132173. Rounding down to a block drops 3277 bytes and gives
  // the 31890128896 of the line below.
  EXPECT_EQ(plan.plannedBytes, (30 * GiB - 30 * GiB / 100) / 4096 * 4096);
  EXPECT_EQ(plan.files, 30u);
  EXPECT_EQ(plan.bytesOfFile(0), GiB);
  EXPECT_EQ(plan.bytesOfFile(29), plan.plannedBytes - 29 * GiB);
  EXPECT_LT(plan.bytesOfFile(29), GiB);
  // An index past the last file gives 0 bytes.
  EXPECT_EQ(plan.bytesOfFile(30), 0u);
  EXPECT_EQ(plan.line(), "Fill: card 34359738368 bytes, free 32212254720 bytes, margin 322122547 bytes, "
                         "filling 31890128896 bytes in 30 files");
}

TEST(CardFillPlan, MarginIsAtLeastSixteenMiB) {
  const auto plan = planFill(GiB, 100 * MiB, ask(64 * MiB));
  // One percent would be 1 MiB, so the floor of 16 MiB applies: 100 - 16 = 84 MiB, a file of 64
  // and one of 20.
  EXPECT_EQ(plan.marginBytes, 16 * MiB);
  EXPECT_EQ(plan.plannedBytes, 84 * MiB);
  EXPECT_EQ(plan.files, 2u);
  EXPECT_EQ(plan.bytesOfFile(1), 20 * MiB);
}

TEST(CardFillPlan, GivenMarginCounts) {
  // A given margin replaces the floor of 16 MiB too, so all the free space is planned.
  const auto plan = planFill(GiB, 100 * MiB, ask(50 * MiB, std::nullopt, 0));
  EXPECT_EQ(plan.plannedBytes, 100 * MiB);
  EXPECT_EQ(plan.files, 2u);
  EXPECT_EQ(plan.bytesOfFile(1), 50 * MiB);
}

TEST(CardFillPlan, LimitCapsTheFill) {
  const auto plan = planFill(32 * GiB, 30 * GiB, ask(GiB, GiB + 4096));
  EXPECT_EQ(plan.plannedBytes, GiB + 4096);
  EXPECT_EQ(plan.files, 2u);
  EXPECT_EQ(plan.bytesOfFile(1), 4096u);
  EXPECT_EQ(plan.line(), "Fill: card 34359738368 bytes, free 32212254720 bytes, limit 1073745920 bytes, "
                         "filling 1073745920 bytes in 2 files");
}

TEST(CardFillPlan, LimitBeyondTheRoomTakesTheRoom) {
  const auto plan = planFill(GiB, 100 * MiB, ask(GiB, 10 * GiB));
  EXPECT_EQ(plan.plannedBytes, 84 * MiB);
  EXPECT_EQ(plan.files, 1u);
}

TEST(CardFillPlan, WholeBlocksOnly) {
  // Less the margin, 16 MiB and 4095 bytes remain, and the part block is dropped.
  const auto plan = planFill(GiB, 20 * MiB + 4095, ask(MiB, std::nullopt, 4 * MiB));
  EXPECT_EQ(plan.plannedBytes, 16 * MiB);
}

TEST(CardFillPlan, TooLittleRoomPlansNothing) {
  // The first two are smaller than the margin, where an unsigned subtraction would wrap to a huge
  // plan. The last leaves 4095 bytes, one short of a block. The typed braces give the list a
  // single element type.
  for (const std::uint64_t free : {std::uint64_t{0}, std::uint64_t{4095}, 16 * MiB, 16 * MiB + 4095}) {
    const auto plan = planFill(GiB, free, ask(GiB));
    EXPECT_EQ(plan.plannedBytes, 0u) << free;
    EXPECT_EQ(plan.files, 0u) << free;
  }
}

}  // namespace
