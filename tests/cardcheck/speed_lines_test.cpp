// The class speeds' arithmetic and words: the file's size against the free space, its
// name, the runs' median with its spread, and the lines as the results file holds them.
#include "class_speeds.h"

#include <gtest/gtest.h>

namespace cardcheck {
namespace {

constexpr std::uint64_t MiB = 1ull << 20;
constexpr std::uint64_t GiB = 1ull << 30;

TEST(CardSpeedLines, MedianMinMax) {
  struct Case {
    std::vector<double> runs;
    double median, min, max;
  };
  const Case cases[] = {
      {{13.9, 14.5, 14.23}, 14.23, 13.9, 14.5},  // odd: the middle one, whatever the order
      {{4, 1, 3, 2}, 2.5, 1, 4},                 // even: halfway between the middle two
      {{5, 5}, 5, 5, 5},
      {{883}, 883, 883, 883},  // one run
  };
  for (const Case& c : cases) {
    const FigureRuns figure = summarizeRuns(c.runs);
    EXPECT_EQ(figure.runs, c.runs) << "kept in run order";
    EXPECT_DOUBLE_EQ(figure.median, c.median);
    EXPECT_DOUBLE_EQ(figure.min, c.min);
    EXPECT_DOUBLE_EQ(figure.max, c.max);
  }
}

TEST(CardSpeedLines, Formats) {
  EXPECT_EQ(runLine(1, kSequentialWrite, 14.234), "Speed run 1: sequential write 14.23 MB/s");
  EXPECT_EQ(runLine(3, kSequentialRead, 22.1), "Speed run 3: sequential read 22.10 MB/s");
  EXPECT_EQ(runLine(2, kRandomWrite, 213.4), "Speed run 2: random write 213.40 IOPS");
  EXPECT_EQ(runLine(1, kRandomRead, 883), "Speed run 1: random read 883.00 IOPS");
  EXPECT_EQ(figureLine(kSequentialWrite, summarizeRuns({14.5, 13.9, 14.23})),
            "Speed: sequential write 14.23 MB/s (min 13.90, max 14.50)");
  EXPECT_EQ(figureLine(kRandomRead, summarizeRuns({850, 900, 883})),
            "Speed: random read 883.00 IOPS (min 850.00, max 900.00)");
  EXPECT_EQ(speedFileLine({GiB, false}), "Speed file: 1073741824 bytes");
  EXPECT_EQ(speedFileLine({256 * MiB, true}), "Speed file: 268435456 bytes (the free space is short)");
}

TEST(CardSpeedLines, FileSize) {
  struct Case {
    std::uint64_t asked, free, bytes;
    bool shortened;
  };
  const Case cases[] = {
      {GiB, 60 * GiB, GiB, false},
      {GiB, 2 * GiB, GiB, false},                           // 1% margin, the file still fits
      {GiB, GiB, GiB - 16 * MiB, true},                     // the smallest margin, 16 MiB
      {8 * GiB, 5000 * MiB, 4950 * MiB, true},                // short: a margin of 1%
      {GiB, 20 * MiB + 1000, 4 * MiB, true},                // whole blocks only
      {GiB, 10 * MiB, 0, true},                             // no room at all
      {6 * MiB + 100, 60 * GiB, 6 * MiB, false},            // asked in part blocks
  };
  for (const Case& c : cases) {
    const SpeedFileSize size = speedFileSize(c.asked, c.free);
    EXPECT_EQ(size.bytes, c.bytes) << c.asked << " asked, " << c.free << " free";
    EXPECT_EQ(size.shortened, c.shortened) << c.asked << " asked, " << c.free << " free";
  }
}

TEST(CardSpeedLines, FileName) {
  EXPECT_EQ(speedFileName("/media/card/boardsuite-card-0123456789abcdef"), "speed-0123456789abcdef");
  EXPECT_EQ(speedFileName("boardsuite-card-5b0c9e2a41d7f3e8/"), "speed-5b0c9e2a41d7f3e8");
  EXPECT_EQ(speedFileName("/tmp/other"), "speed-other");
}

}  // namespace
}  // namespace cardcheck
