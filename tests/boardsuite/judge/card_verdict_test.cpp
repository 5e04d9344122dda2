/*
 * Hands made-up card records to the judging functions and compares the sentences they return, so
 * that wording, rounding and pass or fail are pinned together. One helper builds a speed-test
 * record and another a fill-test record; each test then changes the few fields its case needs. The
 * same record goes through the class, fill, line, failure and note functions, which must agree
 * with one another. The last test filters kernel messages down to one device first and passes the
 * result on to the line builder.
 */
#include "judge/card_verdict.h"

#include "judge/card_log.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using boardsuite::CardFigure;
using boardsuite::CardRecord;

// The sequential read stays at 22.1 because no expected class line mentions it. Each varying
// figure has a single reading, repeated in the three summary values after it, so whichever of them
// the judge reads it sees the number the test passed in.
CardRecord speeds(double sequentialWrite, double randomWrite, double randomRead) {
  CardRecord card;
  card.started = card.complete = true;
  card.folder = "/media/card";
  card.device = "179:2 mmcblk0p2";
  card.direct = true;
  card.speedFileBytes = 1073741824;
  card.figures = {{"sequential write", "MB/s", {sequentialWrite}, sequentialWrite, sequentialWrite, sequentialWrite},
                  {"sequential read", "MB/s", {22.1}, 22.1, 22.1, 22.1},
                  {"random write", "IOPS", {randomWrite}, randomWrite, randomWrite, randomWrite},
                  {"random read", "IOPS", {randomRead}, randomRead, randomRead, randomRead}};
  return card;
}

// Counts are in blocks of 4096 bytes, which is how the expected texts get their sizes: 16366
// blocks are 67035136 bytes. The card size and free space differ by 100 MB, and the capacity
// estimates in the fill test depend on that difference.
CardRecord filled(std::uint64_t ok, std::uint64_t changed, std::uint64_t overwritten, std::uint64_t unreadable) {
  CardRecord card;
  card.started = card.complete = card.filled = card.blocksCounted = true;
  card.folder = "/media/card";
  card.device = "179:2 mmcblk0p2";
  card.cardBytes = 32000000000;
  card.freeBytes = 31900000000;
  card.okBlocks = ok;
  card.changedBlocks = changed;
  card.overwrittenBlocks = overwritten;
  card.unreadableBlocks = unreadable;
  return card;
}

// The whole line must match, so a changed unit, rounding or punctuation mark fails the test, while
// other lines and their order do not matter.
bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The class speeds against the minima, each named for the class it meets.
TEST(CardVerdict, ClassSpeeds) {
  // Sequential write needs 10 MB/s in both classes, so the random figures tell A1 from A2. The
  // last case shows the weakest figure deciding: 2500 and 4500 IOPS meet A2, yet 8 MB/s leaves the
  // card below A1.
  const struct {
    const char* name;
    CardRecord card;
    std::string line;
    std::optional<std::string> cls;
  } cases[] = {
      {"below A1", speeds(14.2, 213, 883),
       "sequential write 14.2 MB/s (A1 needs 10); random write 213 IOPS (A1 needs 500: below A1); random read 883 "
       "IOPS (A1 needs 1500: below A1)",
       "below A1"},
      {"A1", speeds(12, 900, 2000),
       "sequential write 12.0 MB/s (A1 needs 10); random write 900 IOPS (A1 needs 500); random read 2000 IOPS (A1 "
       "needs 1500)",
       "A1"},
      {"A2", speeds(30, 2500, 4500),
       "sequential write 30.0 MB/s (A2 needs 10); random write 2500 IOPS (A2 needs 2000); random read 4500 IOPS (A2 "
       "needs 4000)",
       "A2"},
      {"slow sequential", speeds(8, 2500, 4500),
       "sequential write 8.0 MB/s (A1 needs 10: below A1); random write 2500 IOPS (A2 needs 2000); random read 4500 "
       "IOPS (A2 needs 4000)",
       "below A1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(boardsuite::cardClass(c.card), c.cls);
    EXPECT_TRUE(has(boardsuite::cardLines(c.card, {}), c.line));
  }
  // A record with fill results and no speed figures has no class at all, which is different from
  // being below A1.
  EXPECT_EQ(boardsuite::cardClass(filled(1, 0, 0, 0)), std::nullopt);
}

// Below A1 fails only with --fail-on card-class, and is a note without it.
TEST(CardVerdict, BelowA1Gate) {
  const CardRecord slow = speeds(14.2, 213, 883);
  // The sequential write of 14.2 passes its minimum of 10, so the sentence names the two random
  // figures alone.
  const std::string below = "the card is below A1: random write 213 IOPS (A1 needs 500), random read 883 IOPS (A1 needs 1500)";
  // The second argument is the gate. The same sentence comes out exactly once either way: as a
  // failure with the option's prefix when the gate is on, as a note with a hint when it is off.
  EXPECT_EQ(boardsuite::cardFailures(slow, true), std::vector<std::string>{"--fail-on card-class: " + below});
  EXPECT_TRUE(boardsuite::cardNotes(slow, true).empty());
  EXPECT_TRUE(boardsuite::cardFailures(slow, false).empty());
  EXPECT_EQ(boardsuite::cardNotes(slow, false),
            std::vector<std::string>{below + " (--fail-on card-class fails the session on it)"});
  // A card that meets A1 gives neither a failure nor a note.
  EXPECT_TRUE(boardsuite::cardFailures(speeds(12, 900, 2000), true).empty());
  EXPECT_TRUE(boardsuite::cardNotes(speeds(12, 900, 2000), false).empty());
}

// What the fill read back, in words; a card that did not read back whole fails.
TEST(CardVerdict, Fill) {
  // 1906739 and 5285644 blocks add up to the 29.46 GB of the genuine case. The stated capacity of
  // about 8 GB is the 7.90 GB wrap distance plus the 0.10 GB that was not free before the fill.
  CardRecord fake = filled(1906739, 0, 5285644, 0);  // 7.81 GB whole of 29.46 GB
  fake.firstFailedBytes = 7810000000;
  fake.wrapsBytes = 7900000000;
  // Its addresses wrap over the start: the fill's first blocks hold the last ones' data.
  CardRecord wrapped = filled(4096, 0, 12288, 0);
  // Zero is a real position here and reads as "from the fill's start on". The capacity again adds
  // the used 100 MB: 16.78 MB and 100 MB give about 117 MB.
  wrapped.firstFailedBytes = 0;
  wrapped.wrapsBytes = 16777216;
  // The three counts add up to 16384 blocks, or 67.11 MB. No wrap distance is set, so the words
  // give the first bad position, 1048576 bytes as 1.05 MB, and make no guess at the capacity.
  CardRecord failing = filled(16366, 2, 0, 16);
  failing.firstFailedBytes = 1048576;
  const struct {
    const char* name;
    CardRecord card;
    std::string words;
    std::vector<std::string> lines;
  } cases[] = {
      {"genuine", filled(7192383, 0, 0, 0), "genuine: 29.46 GB written and read back whole", {}},
      {"counterfeit", fake,
       "FAIL: 7.81 GB of 29.46 GB read back whole; from 7.81 GB on, 21.65 GB of blocks hold data written 7.90 GB "
       "later (the card holds about 8 GB and reports 32 GB)",
       {"21649997824 bytes (5285644 blocks) overwritten: each holds a whole block of this fill from another position, "
        "written later"}},
      {"wrapped", wrapped,
       "FAIL: 16.78 MB of 67.11 MB read back whole; from the fill's start on, 50.33 MB of blocks hold data written "
       "16.78 MB later (the card holds about 117 MB and reports 32 GB)",
       {}},
      {"failing", failing, "FAIL: 67.04 MB of 67.11 MB read back whole; the first block not whole at 1.05 MB of the fill",
       {"blocks read back: ok 67035136 bytes (16366 blocks), changed 8192 bytes (2 blocks), corrupted 0 bytes (0 "
        "blocks), overwritten 0 bytes (0 blocks), unreadable 65536 bytes (16 blocks)",
        "65536 bytes (16 blocks) unreadable: the card's reads failed (an I/O error), the check went on past them",
        "8192 bytes (2 blocks) changed: a few bits differ from what was written"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(boardsuite::cardFillWords(c.card), c.words);
    const std::vector<std::string> lines = boardsuite::cardLines(c.card, {});
    EXPECT_TRUE(has(lines, c.words));
    for (const std::string& line : c.lines) EXPECT_TRUE(has(lines, line)) << line;
    // The class gate is off, yet a bad fill must fail all the same.
    const std::vector<std::string> failures = boardsuite::cardFailures(c.card, false);
    // The substr(6) cuts the leading "FAIL: " from the fill's words, since the failure list puts
    // "the card: " there instead.
    if (boardsuite::cardWhole(c.card))
      EXPECT_TRUE(failures.empty());
    else
      EXPECT_EQ(failures, std::vector<std::string>{"the card: " + c.words.substr(6)});
  }
}

// How the check ended, the fallback and the write cut short, each said.
TEST(CardVerdict, Said) {
  CardRecord stopped = filled(0, 0, 0, 0);
  // Stopped before the read, the check counts the none it read.
  stopped.complete = false;
  stopped.stopped = true;
  stopped.writtenBytes = 50000000;
  stopped.files = "removed 1";
  CardRecord buffered = speeds(14.2, 600, 1600);
  buffered.direct = false;
  CardRecord full = filled(244140, 0, 0, 0);
  // The written bytes must match the blocks read back: 244140 blocks of 4096 bytes are 999997440,
  // shown as 1.00 GB.
  full.writeEnded = "the disk is full (another writer took the space)";
  full.writtenBytes = 999997440;
  const struct {
    const char* name;
    CardRecord card;
    std::vector<std::string> lines;
  } cases[] = {
      {"stopped", stopped,
       {"not all read back: 50.00 MB written, 0 bytes read back when it was stopped", "files removed 1",
        "stopped by a signal: what was checked so far is above"}},
      {"buffered", buffered,
       {"direct I/O refused by the file system: buffered, synced with fdatasync, pages dropped before reading"}},
      {"disk full", full,
       {"the fill's write ended at 1.00 GB: the disk is full (another writer took the space); what was written is "
        "read back"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> lines = boardsuite::cardLines(c.card, {});
    for (const std::string& line : c.lines) EXPECT_TRUE(has(lines, line)) << line;
  }
  // A stop before any block was read is no failure, and the fill has nothing to say. With 1000
  // blocks read, 4096000 bytes, it reports 4.10 MB as whole so far.
  EXPECT_TRUE(boardsuite::cardFailures(stopped, false).empty());
  EXPECT_EQ(boardsuite::cardFillWords(stopped), "");
  stopped.okBlocks = 1000;
  EXPECT_EQ(boardsuite::cardFillWords(stopped), "whole so far: 4.10 MB read back whole when it was stopped");
}

// The kernel's lines about the card's device and its disk, during the check alone.
TEST(CardVerdict, KernelLines) {
  kernel_log::Seen seen;
  seen.read = true;
  // Held by reference, so the lines pushed further down reach the same record that is passed to
  // the filter.
  auto& storage = seen.classes[static_cast<std::size_t>(kernel_log::Class::storage)];
  storage.lines = {{kernel_log::Class::storage, 5, 3, 0, "mmcblk0: error -110 transferring data", false},
                   {kernel_log::Class::storage, 6, 3, 0, "mmcblk1: error -110 transferring data", false},
                   {kernel_log::Class::storage, 7, 3, 0, "I/O error, dev mmcblk0p2, sector 2048", false},
                   {kernel_log::Class::storage, 50, 3, 0, "mmcblk0: error -84 after the check", false}};
  storage.count = 4;
  // The window runs from 1 to 20 seconds. The line at 5 names the parent disk and the one at 7 the
  // partition, so both stay; mmcblk1 is another disk and the line at 50 comes too late.
  const auto lines = boardsuite::cardKernelLines(seen, "179:2 mmcblk0p2", 1, 20);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].text, "I/O error, dev mmcblk0p2, sector 2048");
  EXPECT_TRUE(boardsuite::cardKernelLines(seen, "7:1 loop1", 0, 100).empty());
  storage.lines.push_back({kernel_log::Class::storage, 8, 3, 0, "I/O error, dev loop1, sector 8", false});
  storage.lines.push_back({kernel_log::Class::storage, 9, 3, 0, "I/O error, dev loop10, sector 8", false});
  // Device names match whole: loop1 must not pick up the line about loop10. The count field was
  // left at 4, so the filter goes by the stored lines.
  EXPECT_EQ(boardsuite::cardKernelLines(seen, "7:1 loop1", 0, 100).size(), 1u);
  EXPECT_EQ(boardsuite::cardKernelLines(seen, "8:1 sda1", 0, 100).size(), 0u);
  const std::vector<std::string> said = boardsuite::cardLines(speeds(12, 900, 2000), lines);
  EXPECT_TRUE(has(said, "the kernel logged 2 lines about mmcblk0p2 during the check, the first at 0:05: mmcblk0: error "
                        "-110 transferring data"));
  EXPECT_TRUE(has(boardsuite::cardLines(speeds(12, 900, 2000), {}), "the kernel logged nothing about mmcblk0p2 during the check"));
  // A log that could not be read must not be reported as a quiet one, so the reason replaces the
  // "logged nothing" line.
  EXPECT_TRUE(has(boardsuite::cardLines(speeds(12, 900, 2000), {}, false, "/dev/kmsg needs root"),
                  "the kernel's log not read: /dev/kmsg needs root"));
}

}  // namespace
