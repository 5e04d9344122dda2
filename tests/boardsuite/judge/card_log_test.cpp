/*
 * Feeds hand-written card check logs to readCardLog and readCardResult and compares the parsed
 * fields with expected values. The string constants are sections of one log, and the tests join
 * them in the order a run prints them, swapping or cutting lines to get other outcomes. One test
 * runs a table of whole, stopped, refused and cut logs through both readers, a second checks the
 * exact values, and a third reads a run still in progress.
 */
#include "judge/card_log.h"

#include <gtest/gtest.h>

namespace {

using boardsuite::CardRecord;
using boardsuite::readCardLog;
using boardsuite::readCardResult;

// The title line marks a run as started: the "no title" case begins at the tag line and expects
// started to be false. The folder is taken from the same line.
const std::string kHead =
    "cardcheck: card check of /media/card\n"
    "Tag: 5b0c9e2a41d7f3e8\n"
    "Device: 179:2 mmcblk0p2\n";

// Twelve run lines and four summary lines yield four figures, one per measure, each holding its
// three runs plus median, min and max. For random write, the runs 213.40, 200.00 and 220.00 have
// the median 213.40.
const std::string kSpeeds =
    "Speed file: 1073741824 bytes\n"
    "Speed run 1: sequential write 14.23 MB/s\n"
    "Speed run 1: sequential read 22.10 MB/s\n"
    "Speed run 1: random write 213.40 IOPS\n"
    "Speed run 1: random read 883.00 IOPS\n"
    "Speed run 2: sequential write 13.90 MB/s\n"
    "Speed run 2: sequential read 21.00 MB/s\n"
    "Speed run 2: random write 200.00 IOPS\n"
    "Speed run 2: random read 850.00 IOPS\n"
    "Speed run 3: sequential write 14.50 MB/s\n"
    "Speed run 3: sequential read 22.50 MB/s\n"
    "Speed run 3: random write 220.00 IOPS\n"
    "Speed run 3: random read 900.00 IOPS\n"
    "Speed: sequential write 14.23 MB/s (min 13.90, max 14.50)\n"
    "Speed: sequential read 22.10 MB/s (min 21.00, max 22.50)\n"
    "Speed: random write 213.40 IOPS (min 200.00, max 220.00)\n"
    "Speed: random read 883.00 IOPS (min 850.00, max 900.00)\n";

// The card size is 2 to the power 32, one more than an unsigned 32-bit integer holds, so byte
// counts need a wider type.
const std::string kFillPlan =
    "Fill: card 4294967296 bytes, free 3000000000 bytes, margin 30000000 bytes, filling 2147483648 bytes in 2 files\n";

// Three lines but two steps: a progress line does not count as a step. Each step line gives the
// bytes of its own file, not a running total.
const std::string kFillWrite =
    "Fill write progress: 536870912 of 2147483648 bytes, 21.30 MB/s\n"
    "Fill write: 1073741824 bytes, 21.30 MB/s\n"
    "Fill write: 1073741824 bytes, 10.00 MB/s\n";

const std::string kFillRead =
    "Fill read progress: 536870912 of 2147483648 bytes, 40.00 MB/s\n"
    "Fill read: 1073741824 bytes, 40.00 MB/s\n"
    "Fill read: 1073741824 bytes, 40.00 MB/s\n";

// The count agrees with the plan: 524288 blocks of 4096 bytes are 2147483648 bytes.
const std::string kWhole = "Fill blocks: ok 524288, changed 0, corrupted 0, overwritten 0, unreadable 0 (4096 bytes each)\n";
// The last line is what makes a run complete; the stopped case also has a "Files:" line and is
// still expected to be incomplete.
const std::string kEnd = "Files: removed 2\nEnd of check\n";

// Rows are filled by position, so a member added or moved here shifts the values in the table
// below. The passes and problems are compared with readCardResult, the rest with readCardLog. In
// these rows passes equals writeSteps plus readSteps; speed figures add none.
struct Case {
  const char* name;
  std::string text;
  bool started, complete, stopped, filled, counted;
  std::size_t figures, writeSteps, readSteps, passes;
  std::string phase;
  std::size_t problems;
};

// Each kind of run, as the lines of Cardlog.txt say it.
TEST(CardLog, Runs) {
  // A complete speed-only run placed before another one. The appended case expects 0 figures,
  // which shows that nothing from the earlier run is carried into the later one.
  const std::string earlier = kHead + "Direct I/O: used\n" + kSpeeds + kEnd;
  // Each incomplete row expects exactly one problem. In the cut row the trailing "Fill wri" adds
  // no step, and the phase stays "fill write" from the line before it.
  const Case cases[] = {
      {"speed and fill", kHead + "Direct I/O: used\n" + kSpeeds + kFillPlan + kFillWrite + kFillRead + kWhole + kEnd,
       true, true, false, true, true, 4, 2, 2, 4, "done", 0},
      {"fill only", kHead + "Direct I/O: used\n" + kFillPlan + kFillWrite + kFillRead + kWhole + kEnd, true, true,
       false, true, true, 0, 2, 2, 4, "done", 0},
      {"stopped mid-write",
       kHead + "Direct I/O: used\n" + kFillPlan + "Fill write: 1073741824 bytes, 21.30 MB/s\n"
               "Fill write progress: 1500000000 of 2147483648 bytes, 20.00 MB/s\nFiles: removed 2\nStopped: by a signal\n",
       true, false, true, true, false, 0, 1, 0, 1, "fill write", 1},
      {"refused", "cardcheck: card check of /dev/shm\nRefused: the folder is on RAM: no card to check\n", true, false,
       false, false, false, 0, 0, 0, 0, "", 1},
      {"last line cut", kHead + "Direct I/O: used\n" + kFillPlan + "Fill write: 1073741824 bytes, 21.30 MB/s\nFill wri",
       true, false, false, true, false, 0, 1, 0, 1, "fill write", 1},
      {"a second run appended", earlier + kHead + "Direct I/O: used\n" + kFillPlan + kFillWrite + kFillRead + kWhole + kEnd,
       true, true, false, true, true, 0, 2, 2, 4, "done", 0},
      {"no title", "Tag: 5b0c9e2a41d7f3e8\n", false, false, false, false, false, 0, 0, 0, 0, "", 1},
  };
  for (const Case& c : cases) {
    // Puts the row's name in each failure message; the EXPECT checks do not end the loop, so later
    // rows still run.
    SCOPED_TRACE(c.name);
    const CardRecord card = readCardLog(c.text);
    EXPECT_EQ(card.started, c.started);
    EXPECT_EQ(card.complete, c.complete);
    EXPECT_EQ(card.stopped, c.stopped);
    EXPECT_EQ(card.filled, c.filled);
    EXPECT_EQ(card.blocksCounted, c.counted);
    EXPECT_EQ(card.figures.size(), c.figures);
    EXPECT_EQ(card.writeSteps.size(), c.writeSteps);
    EXPECT_EQ(card.readSteps.size(), c.readSteps);
    EXPECT_EQ(card.phase, c.phase);
    const boardsuite::ProgramResult result = readCardResult(c.text);
    EXPECT_EQ(result.passes.size(), c.passes);
    EXPECT_EQ(result.problems.size(), c.problems);
    EXPECT_EQ(result.complete, c.complete);
  }
}

// The figures, the plan and the counts as the lines give them.
TEST(CardLog, Figures) {
  const CardRecord card =
      readCardLog(kHead + "Direct I/O: " + "refused by the file system: buffered, synced with fdatasync, pages dropped before reading\n" +
                  "Removed: 3 files, 2147483648 bytes, of a check that did not end (tag 0c1d2e3f4a5b6c7d)\n" + kSpeeds +
                  kFillPlan + kFillWrite + "Fill write ended: 2147483648 bytes: the disk is full (another writer took the space)\n" +
                  kFillRead +
                  "Fill blocks: ok 500000, changed 2, corrupted 3, overwritten 24284, unreadable 16 (4096 bytes each)\n"
                  "Fill first failed: 2048000000 bytes\nFill wraps: 1073741824 bytes\n" + kEnd);
  EXPECT_EQ(card.folder, "/media/card");
  // The "Removed:" line carries a tag of its own, which must not replace the one from the head.
  EXPECT_EQ(card.tag, "5b0c9e2a41d7f3e8");
  EXPECT_EQ(card.device, "179:2 mmcblk0p2");
  // Distinguishes a logged refusal from a log without the line, where the optional would be empty.
  EXPECT_EQ(card.direct, std::optional<bool>(false));
  EXPECT_EQ(card.removedStale, "3 files, 2147483648 bytes, of a check that did not end (tag 0c1d2e3f4a5b6c7d)");
  EXPECT_EQ(card.speedFileBytes, 1073741824u);
  // Stops the test here on a wrong count, since the next checks index into the vector.
  ASSERT_EQ(card.figures.size(), 4u);
  EXPECT_EQ(card.figures[2].name, "random write");
  EXPECT_EQ(card.figures[2].unit, "IOPS");
  EXPECT_EQ(card.figures[2].runs, (std::vector<double>{213.4, 200, 220}));
  // A missing value becomes 0 and fails the comparison, instead of an empty optional being read.
  EXPECT_DOUBLE_EQ(card.figures[2].median.value_or(0), 213.4);
  EXPECT_DOUBLE_EQ(card.figures[2].min.value_or(0), 200);
  EXPECT_DOUBLE_EQ(card.figures[2].max.value_or(0), 220);
  EXPECT_EQ(card.cardBytes, 4294967296u);
  EXPECT_EQ(card.freeBytes, 3000000000u);
  EXPECT_EQ(card.marginBytes, 30000000u);
  EXPECT_EQ(card.plannedBytes, 2147483648u);
  EXPECT_EQ(card.plannedFiles, 2);
  EXPECT_EQ(card.writeEnded, "the disk is full (another writer took the space)");
  EXPECT_EQ(card.writtenBytes, 2147483648u);
  // Step bytes accumulate: two files of 1073741824 bytes put the second step at 2147483648.
  EXPECT_EQ(card.writeSteps[1].bytes, 2147483648u);
  EXPECT_DOUBLE_EQ(card.writeSteps[1].mbPerSecond, 10);
  EXPECT_EQ(card.okBlocks, 500000u);
  EXPECT_EQ(card.changedBlocks, 2u);
  EXPECT_EQ(card.corruptedBlocks, 3u);
  EXPECT_EQ(card.overwrittenBlocks, 24284u);
  EXPECT_EQ(card.unreadableBlocks, 16u);
  // Matches the 500000 good blocks: 500000 times 4096 is 2048000000.
  EXPECT_EQ(card.firstFailedBytes, std::optional<std::uint64_t>(2048000000u));
  EXPECT_EQ(card.wrapsBytes, std::optional<std::uint64_t>(1073741824u));
  EXPECT_EQ(card.files, "removed 2");
  // This log does reach its end line, so finishing the check is not enough for a card to count as
  // whole.
  EXPECT_FALSE(boardsuite::cardWhole(card));
  // A step's seconds from its own bytes: the second gigabyte at 10 MB/s.
  const boardsuite::ProgramResult result = readCardResult(kHead + kFillPlan + kFillWrite);
  ASSERT_EQ(result.passes.size(), 2u);
  // About 107.37 seconds, with a megabyte as 1e6 bytes; dividing the accumulated step bytes
  // instead would give twice that.
  EXPECT_NEAR(result.passes[1].seconds, 1073741824 / 1e6 / 10, 1e-6);
  EXPECT_EQ(result.unit, "MB/s");
}

// The latest progress line, for the status line; a limit in place of the margin.
TEST(CardLog, Progress) {
  const CardRecord card =
      readCardLog(kHead + "Fill: card 4294967296 bytes, free 3000000000 bytes, limit 1073741824 bytes, filling "
                          "1073741824 bytes in 1 files\nFill write: 1073741824 bytes, 21.30 MB/s\n"
                          "Fill read progress: 268435456 of 1073741824 bytes, 40.50 MB/s\n");
  EXPECT_EQ(card.limitBytes, 1073741824u);
  EXPECT_EQ(card.marginBytes, 0u);
  // The progress line alone moves the phase on to reading, before any read step has finished.
  EXPECT_EQ(card.phase, "fill read");
  EXPECT_EQ(card.progressBytes, 268435456u);
  EXPECT_EQ(card.progressOf, 1073741824u);
  EXPECT_DOUBLE_EQ(card.progressMBs, 40.5);
}

}  // namespace
