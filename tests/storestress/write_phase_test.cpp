/*
 * Runs the write phase with real files in a temporary folder and checks what reaches the disk, the
 * console and the results file. Each test sizes the files first, captures standard output around
 * the write, then reads chosen blocks back. Two tests cover full runs with many patterns and with
 * one; the last blocks one file name to see the phase stop early.
 */
#include "storestress_fixtures.h"
#include "write_phase.h"

#include <filesystem>

namespace {

class WritePhase : public PhaseTest {};

// Block b of data file n: the file number, then 16383 words of the block's pattern.
void expectBlock(const std::string& name, long block, int n, std::uint32_t pattern) {
  const std::vector<std::uint32_t> words = blockOf(name, block);
  // An unreadable or short block comes back as an empty vector, so this must stop the helper
  // before words[0] is touched.
  ASSERT_EQ(words.size(), static_cast<std::size_t>(storestress::blockSize)) << name << " block " << block;
  EXPECT_EQ(words[0], static_cast<std::uint32_t>(n)) << name << " block " << block;
  // Mismatches are counted so that a bad block gives one failure, not up to 16383.
  std::size_t others = 0;
  for (std::size_t w = 1; w < words.size(); ++w) others += words[w] != pattern;
  EXPECT_EQ(others, 0u) << name << " block " << block;
}

}  // namespace

TEST_F(WritePhase, FilesHoldTheirNumberAndTheBlocksPatterns) {
  sized(164, 2);
  CaptureStdout capture;
  ASSERT_EQ(storestress::writeFiles(), 1);
  // Finishing here puts standard output back, so failure messages from the checks below reach the
  // console.
  const std::string console = capture.finish();
  for (int n = 0; n < 4; ++n) {
    const std::string name = path(format("ztestz0%d", n));
    EXPECT_EQ(std::filesystem::file_size(name), 2u * 164 * 65536) << name;
    expectBlock(name, 0, n, 0);
    expectBlock(name, 1, n, 1);
    expectBlock(name, 47, n, 0x55555555);
    expectBlock(name, 163, n, 0xFFFF0000);
    expectBlock(name, 164, n, 0);  // the second repeat starts again
    EXPECT_EQ(std::filesystem::status(name).permissions() & std::filesystem::perms::others_all,
              std::filesystem::perms::none);
  }
  // 2 x 164 blocks of 64 KB make 20.50 MB; the last empty picture is the blank line after the four
  // reports.
  const std::vector<std::string> pictures = {
      " File 0   20.50 MB written in ####.## seconds ", " File 1   20.50 MB written in ####.## seconds ",
      " File 2   20.50 MB written in ####.## seconds ", " File 3   20.50 MB written in ####.## seconds ", ""};
  EXPECT_EQ(mismatch(console, pictures), "") << console;
  EXPECT_EQ(mismatch(record(), pictures), "") << record();
}

TEST_F(WritePhase, OnePatternGivesSixteenBlocksOfZeros) {
  sized(1, 16);
  for (bool cached : {false, true}) {
    // The second pass writes over the first pass's files, so the exact size also shows that
    // nothing was appended.
    storestress::fileCache = cached;
    CaptureStdout capture;
    ASSERT_EQ(storestress::writeFiles(), 1);
    EXPECT_TRUE(capture.finish().starts_with(" File 0    1.00 MB written in "));
    for (int n = 0; n < 4; ++n) {
      const std::string name = path(format("ztestz0%d", n));
      ASSERT_EQ(std::filesystem::file_size(name), 16u * 65536) << name;
      for (long block = 0; block < 16; ++block) expectBlock(name, block, n, 0);
    }
  }
}

TEST_F(WritePhase, FileThatCannotBeCreated) {
  sized(1, 1);
  // A directory of that name cannot be opened for writing, even by root.
  std::filesystem::create_directory(path("ztestz02"));
  CaptureStdout capture;
  EXPECT_EQ(storestress::writeFiles(), 0);
  const std::string console = capture.finish();
  EXPECT_EQ(storestress::endFile, 3);
  EXPECT_TRUE(console.ends_with(" seconds \n Cannot open data file for writing\n\n")) << console;
  EXPECT_TRUE(record().ends_with(" seconds \n Cannot open data file for writing\n\n")) << record();
  EXPECT_FALSE(std::filesystem::exists(path("ztestz03")));
}
