/*
 * Runs runFill on a small fill in a temporary folder and checks its outcome and the lines it says.
 * Those lines are also the tests' way in: runFill calls back as each step ends, and the callback
 * can alter the files or ask for a stop before the next step begins. The stop flag outlives a
 * single fill, so the fixture clears it before and after each test. The last two tests feed a
 * FillTally directly, without files, to check how it finds the distance at which a card wraps.
 */
#include "card_fill.h"
#include "stop_flag.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <regex>

namespace {

using cardcheck::FillOutcome;
using cardcheck::FillSetup;

constexpr std::uint64_t kBlock = card::kBlockBytes;
constexpr std::uint64_t kTag = 0x0c1d2e3f4a5b6c7dull;
// The same value as kTag in text: file names are built from this one and the blocks from the
// number, so the two must be changed together.
const std::string kTagHex = "0c1d2e3f4a5b6c7d";

// A fill of 10 blocks in files of 4 (4, 4 and 2), a step a file, no progress lines.
class CardFill : public TempDirTest {
 protected:
  void SetUp() override {
    // The base class goes first, as path() below needs its temporary folder.
    TempDirTest::SetUp();
    cardcheck::clearStopForTests();
    setup_.subFolder = path("sub");
    ASSERT_EQ(::mkdir(setup_.subFolder.c_str(), 0700), 0);
    setup_.tagHex = kTagHex;
    setup_.tag = kTag;
    cardcheck::FillAsk ask;
    ask.fileBytes = 4 * kBlock;
    ask.limit = 10 * kBlock;
    ask.margin = 0;
    // Both sizes are 1 GiB, far above the 10 blocks asked for, so the limit alone decides how much
    // is written.
    setup_.plan = cardcheck::planFill(1ull << 30, 1ull << 30, ask);
    // A step as large as a file gives one line for each file, which the tests rely on to act
    // between files.
    setup_.stepBytes = 4 * kBlock;
    setup_.progressSeconds = 3600;
  }
  void TearDown() override {
    cardcheck::clearStopForTests();
    TempDirTest::TearDown();
  }

  // The lines said, and whenever one starts with `when`, `then` done.
  FillOutcome run(const std::string& when = "", std::function<void()> then = {}) {
    // The action runs inside the callback, while runFill waits for it to return; it runs again for
    // each later line that matches.
    return cardcheck::runFill(setup_, [&](const std::string& line) {
      lines_.push_back(line);
      if (!when.empty() && line.rfind(when, 0) == 0 && then) then();
    });
  }

  std::string fillFile(int index) const { return setup_.subFolder + "/" + cardcheck::fillFileName(kTagHex, index); }

  // Bytes of a fill file replaced where they lie, as a card would hand them back.
  void replace(int index, std::uint64_t offset, const std::string& bytes) const {
    // Opened without truncation, so the bytes around the replaced ones stay as the fill wrote
    // them.
    const int fd = ::open(fillFile(index).c_str(), O_WRONLY);
    // A failed ASSERT leaves only this helper; the calling test carries on, marked as failed.
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)), static_cast<ssize_t>(bytes.size()));
    ::fsync(fd);
    ::close(fd);
  }
  std::string bytesAt(int index, std::uint64_t offset, std::size_t size) const {
    std::string bytes(size, '\0');
    const int fd = ::open(fillFile(index).c_str(), O_RDONLY);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; a failed
    // open shows up here too, as a read of -1.
    EXPECT_EQ(::pread(fd, bytes.data(), size, static_cast<off_t>(offset)), static_cast<ssize_t>(size));
    ::close(fd);
    return bytes;
  }

  std::string said() const {
    std::string text;
    for (const auto& line : lines_) text += line + "\n";
    return text;
  }

  FillSetup setup_;
  std::vector<std::string> lines_;
};

TEST_F(CardFill, EveryBlockWrittenIsReadBackWhole) {
  const FillOutcome outcome = run();
  EXPECT_FALSE(outcome.stopped);
  EXPECT_EQ(outcome.writeEnded, "");
  EXPECT_EQ(outcome.writtenBytes, 10 * kBlock);
  EXPECT_EQ(outcome.fileBytes, (std::vector<std::uint64_t>{4 * kBlock, 4 * kBlock, 2 * kBlock}));
  EXPECT_EQ(outcome.tally.blocks[cardcheck::kOk], 10u);
  EXPECT_TRUE(outcome.tally.allOk());
  EXPECT_FALSE(outcome.tally.firstFailed);
  // Sizes are fixed and speeds are not, so the speeds are matched by shape. The whole text has to
  // match, so an extra line or a read before the last write fails.
  const std::regex expected(
      "(Fill write: 16384 bytes, \\d+\\.\\d\\d MB/s\n){2}Fill write: 8192 bytes, \\d+\\.\\d\\d MB/s\n"
      "(Fill read: 16384 bytes, \\d+\\.\\d\\d MB/s\n){2}Fill read: 8192 bytes, \\d+\\.\\d\\d MB/s\n");
  EXPECT_TRUE(std::regex_match(said(), expected)) << said();
  // The files are still there after the fill: runFill does not remove them.
  for (int index = 0; index < 3; ++index) EXPECT_EQ(access(fillFile(index).c_str(), F_OK), 0);
}

// What the card hands back between the write and the read: a flipped bit in block 1, block
// 2 holding block 6 (a wrap of 4 blocks), zeros in block 3, and the last file cut short.
TEST_F(CardFill, WhatTheCardChangedIsCountedByPosition) {
  // Only the third file's line has 8192 bytes, so the damage is done once, after the last write
  // and before the first read.
  const FillOutcome outcome = run("Fill write: 8192", [this] {
    std::string block1 = bytesAt(0, kBlock, kBlock);
    block1[100] = static_cast<char>(block1[100] ^ 0x08);
    replace(0, kBlock, block1);
    // Block 6 is the third block of the second file, as each file holds four.
    replace(0, 2 * kBlock, bytesAt(1, 2 * kBlock, kBlock));
    replace(0, 3 * kBlock, std::string(kBlock, '\0'));
    // One of the last file's two blocks is kept, so block 9 is missing.
    ASSERT_EQ(::truncate(fillFile(2).c_str(), kBlock), 0);
  });
  const auto& blocks = outcome.tally.blocks;
  // Blocks 0, 4, 5, 6, 7 and 8 are untouched.
  EXPECT_EQ(blocks[cardcheck::kOk], 6u);
  EXPECT_EQ(blocks[cardcheck::kChanged], 1u);
  EXPECT_EQ(blocks[cardcheck::kOverwritten], 1u);
  EXPECT_EQ(blocks[cardcheck::kCorrupted], 2u);  // the zeros, and the block cut off
  EXPECT_EQ(blocks[cardcheck::kUnreadable], 0u);
  // Given in bytes from the start of the fill, not as a block number: block 1 is the first that
  // failed.
  EXPECT_EQ(outcome.tally.firstFailed, kBlock);
  EXPECT_EQ(outcome.tally.wraps(), 4 * kBlock);
}

TEST_F(CardFill, StopMidWriteEndsBeforeTheRead) {
  // The prefix matches the first file's line already, so the stop comes after 4 blocks and the
  // other two files are not written.
  const FillOutcome outcome = run("Fill write: ", cardcheck::askStop);
  EXPECT_TRUE(outcome.stopped);
  EXPECT_EQ(outcome.writtenBytes, 4 * kBlock);
  EXPECT_EQ(outcome.tally.blocks, (std::array<std::uint64_t, cardcheck::kClasses>{}));
  EXPECT_EQ(lines_.size(), 1u) << said();
}

TEST_F(CardFill, StopMidReadKeepsWhatWasChecked) {
  const FillOutcome outcome = run("Fill read: ", cardcheck::askStop);
  EXPECT_TRUE(outcome.stopped);
  EXPECT_EQ(outcome.writtenBytes, 10 * kBlock);
  // The stop falls after the first file is read: its 4 blocks stay counted, and the 6 unread ones
  // are not taken for failures.
  EXPECT_EQ(outcome.tally.blocks[cardcheck::kOk], 4u);
  EXPECT_EQ(lines_.back().rfind("Fill read: 16384 bytes, ", 0), 0u) << said();
}

TEST(CardWraps, CommonestDistanceTheSmallerOfEquals) {
  cardcheck::FillTally tally;
  // Positions 0 to 2 hold blocks 8 further on and 3 to 5 blocks 16 further on, three of each, so
  // the tie must go to 8.
  for (std::uint64_t position = 0; position < 6; ++position)
    tally.add({cardcheck::kOverwritten, position + (position < 3 ? 8 : 16)}, position);
  // A lone distance of 13, which must not win.
  tally.add({cardcheck::kOverwritten, 20}, 7);
  EXPECT_EQ(tally.wraps(), 8 * kBlock);
  // A failure at offset 0 is a real value here, distinct from the empty one of a fill without
  // failures.
  EXPECT_EQ(tally.firstFailed, 0u);
  EXPECT_FALSE(tally.allOk());
  EXPECT_FALSE(cardcheck::FillTally().wraps());
}

TEST(CardWraps, ScatteredBlocksKeepTheCountBounded) {
  cardcheck::FillTally tally;
  // Position p holds 2p + 1, a distance of p + 1, so no two are alike and there are three times as
  // many as the tally keeps.
  for (std::uint64_t position = 0; position < 3 * cardcheck::kMostDistances; ++position)
    tally.add({cardcheck::kOverwritten, 2 * position + 1}, position);
  // Distance 1 was the first one seen, so it still has its place and rises to 11 once the table is
  // full.
  for (int again = 0; again < 10; ++again) tally.add({cardcheck::kOverwritten, 2}, 1);
  EXPECT_EQ(tally.distances.size(), cardcheck::kMostDistances);
  EXPECT_EQ(tally.wraps(), kBlock);
  // Blocks whose distance found no place are still counted as overwritten.
  EXPECT_EQ(tally.blocks[cardcheck::kOverwritten], 3 * cardcheck::kMostDistances + 10);
}

}  // namespace
