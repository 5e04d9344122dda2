/*
 * Runs the Write/Read and Read groups on a small area and damages words at chosen stages through
 * the tamper hook. Each test then compares the captured console and the results file with the
 * expected lines. The groups share the global area pointer, results file and error state, which
 * the fixture sets up in a fixed order and takes down again. Console pass lines look the same for
 * good and bad tests; errors show there only in the line that closes a group, and in detail in the
 * file.
 */
#include "capture_stdout.h"
#include "intstress_fixtures.h"
#include "temp_dir.h"
#include "test_groups.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using intstress::Stage;

constexpr const char* kErrors = "\n                    ERRORS - See logInt0.txt logfile \n\n";

// The groups on a 1 KByte area (256 words), with the results file in a fresh folder.
// RrunSecs 0 makes every pass one iteration, so nothing waits on the clock.
class GroupRun : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    resetIntstress();
    intstress::RrunSecs = 0;
    // Created after the reset, since it sets useMemKB to 1 and the reset would put it back to 8.
    area_ = std::make_unique<SmallArea>(1);
    intstress::outfile = std::fopen(path("logInt0.txt").c_str(), "a+");
    ASSERT_NE(intstress::outfile, nullptr);
  }
  void TearDown() override {
    std::fclose(intstress::outfile);
    intstress::outfile = nullptr;
    // Destroying the area also clears the global pointer to it.
    area_.reset();
    TempDirTest::TearDown();
  }

  // The same hook goes to both groups, so a hook that must act in one of them has to filter by
  // stage or the test must run that group alone.
  void run(bool writeRead, bool read, const intstress::Tamper& tamper = {}) {
    CaptureStdout capture;
    if (writeRead) intstress::runWriteReadGroup(tamper);
    if (read) intstress::runReadGroup(tamper);
    console = capture.finish();
    // The results file is still open, so its buffered lines must be flushed before it is read by
    // name.
    std::fflush(intstress::outfile);
    file = readFile("logInt0.txt");
  }

  SmallArea& area() { return *area_; }

  std::string console;
  std::string file;

 private:
  std::unique_ptr<SmallArea> area_;
};

// One line for each pass of each test, but a single closing verdict for the group.
std::string writeReadConsole(int passes) {
  std::string shape = " Write/Read\n";
  for (int test = 1; test <= 6; ++test)
    for (int pass = 1; pass <= passes; ++pass) shape += passShape(pass, test, intstress::pattern1[test + 5]);
  return shape + kNoErrors;
}

std::string readConsole() {
  std::string shape = " Read\n";
  for (int test = 1; test <= 6; ++test) shape += passShape(1, test, intstress::pattern1[test - 1]);
  return shape + kNoErrors;
}

}  // namespace

TEST_F(GroupRun, WriteReadGroupOfIntactTests) {
  run(true, false);
  EXPECT_TRUE(shaped(console, writeReadConsole(1))) << console;
  std::string shape = " Write/Read\n";
  for (int test = 1; test <= 6; ++test) shape += okShape(test, intstress::pattern1[test + 5], "         1");
  EXPECT_TRUE(shaped(file, shape)) << file;
  EXPECT_STREQ(intstress::errormsg, "                    No Errors Detected ");
}

TEST_F(GroupRun, WriteReadPatternAndComplementTradePlacesEveryIteration) {
  intstress::testPasses = 3;
  // Seven entries so that tests 1 to 6 can be used as indexes directly.
  std::vector<std::vector<std::uint32_t>> firstWords(7);
  run(true, false, [&](Stage stage, int test, int) {
    if (stage != Stage::written) return;
    // These are edges of runs of four, plus the last tested word, 255. Words 256 and 263 lie past
    // the region, so the writing is expected to go at least eight words beyond what is checked.
    for (std::size_t w : {0, 3, 4, 7, 8, 11, 12, 15, 255, 256, 263})
      EXPECT_EQ(area()[w], area()[(w / 4) % 2 == 0 ? 0 : 4]) << "word " << w;
    firstWords[static_cast<std::size_t>(test)].push_back(area()[0]);
  });
  for (int test = 1; test <= 6; ++test) {
    const std::uint32_t p1 = intstress::pattern1[test + 5], p2 = intstress::pattern2[test + 5];
    // The exchange carries on across passes: each pass is one iteration here, so the second starts
    // with the complement and the third with the pattern again.
    EXPECT_EQ(firstWords[static_cast<std::size_t>(test)], (std::vector<std::uint32_t>{p1, p2, p1})) << test;
  }
  EXPECT_TRUE(shaped(console, writeReadConsole(3))) << console;
  EXPECT_TRUE(shaped(linesOf(file)[1] + "\n", okShape(1, 0, "         3"))) << file;
}

TEST_F(GroupRun, WriteReadErrorIsCaughtCountedRecordedAndTheReadGroupStartsClean) {
  run(true, true, [&](Stage stage, int test, int) {
    if (stage != Stage::written || test != 3) return;
    // Word 13 is in run 3 and holds the complement, so 5A5A5A5A becomes 5A5A5A5B. Word 200 is in
    // run 50 and holds the pattern itself.
    area()[13] ^= 1;
    area()[200] = 0;
  });
  const std::string lines = format(" %2d ~~~~~~~ MB/sec  Pattern A5A5A5A5  ERROR\n", 3) +
                            " 256 4 byte words checked and 2 errors found\n"
                            " 2 errors\n"
                            " Pattern 5A5A5A5A Was 5A5A5A5B Word 13\n"
                            " Pattern A5A5A5A5 Was 00000000 Word 200\n";
  // A failed search gives npos, and adding 1 wraps it to 0, which the next line catches. A real
  // match can't give 0.
  const std::size_t at = file.find("\n  3 ") + 1;
  ASSERT_NE(at, 0u) << file;
  EXPECT_TRUE(shaped(file.substr(at, lines.size()), lines)) << file;
  // Test 4 must be reported as OK right after the two records, so the error does not carry over.
  const std::string next = okShape(4, 0x55555555, "         1");
  EXPECT_TRUE(shaped(file.substr(at + lines.size(), next.size()), next)) << file;

  std::string shape = " Write/Read\n";
  for (int test = 1; test <= 6; ++test) shape += passShape(1, test, intstress::pattern1[test + 5]);
  EXPECT_TRUE(shaped(console, shape + kErrors + readConsole())) << console;
}

TEST_F(GroupRun, WriteReadErrorEndsThePassAtItsFirstCheck) {
  // With a full second per pass, an intact test would repeat its writing many times. One write for
  // each of the six tests shows that the failed check ended the pass.
  intstress::RrunSecs = 1;
  int writes = 0;
  run(true, false, [&](Stage, int, int) {
    ++writes;  // only the Write/Read group runs
    area()[100] = ~area()[100];
  });
  EXPECT_EQ(writes, 6);
  for (int test = 1; test <= 6; ++test)
    EXPECT_NE(file.find(format("Pattern %8.8X  ERROR\n", intstress::pattern1[test + 5])), std::string::npos) << file;
}

TEST_F(GroupRun, WriteReadErrorOfAnEarlierPassIsNotHiddenByACleanLastPass) {
  intstress::testPasses = 2;
  run(true, false, [&](Stage, int test, int pass) {  // only the Write/Read group runs
    // Only pass 1 is damaged, so a verdict taken from pass 2 alone would be OK. The record must
    // still name the value from pass 1.
    if (test == 2 && pass == 1) area()[9] = 0x12345678;
  });
  const std::string lines = format(" %2d ~~~~~~~ MB/sec  Pattern FFFFFFFF  ERROR\n", 2) +
                            " 256 4 byte words checked and 1 errors found\n"
                            " 1 errors\n"
                            " Pattern FFFFFFFF Was 12345678 Word 9\n";
  const auto fileLines = linesOf(file);
  ASSERT_GE(fileLines.size(), 6u) << file;
  EXPECT_TRUE(shaped(fileLines[2] + "\n" + fileLines[3] + "\n" + fileLines[4] + "\n" + fileLines[5] + "\n", lines))
      << file;
  EXPECT_NE(console.find(kErrors), std::string::npos) << console;
}

TEST_F(GroupRun, ReadGroupOfIntactTests) {
  run(false, true);
  EXPECT_TRUE(shaped(console, readConsole())) << console;
  std::string shape = " Read\n";
  for (int test = 1; test <= 6; ++test) shape += okShape(test, intstress::pattern1[test - 1], "~~~~~~~~~~");
  EXPECT_TRUE(shaped(file, shape + "\n")) << file;
  EXPECT_EQ(intstress::errorp, 0);
}

TEST_F(GroupRun, ReadSumThatDiffersIsReportedAndForcesFullScansFromThenOn) {
  run(false, true, [&](Stage stage, int test, int) {
    // The word holds FFFFFFFF, and adding 1 wraps it to 0.
    if (stage == Stage::beforeReads && test == 2) area()[8] += 1;
  });
  const auto lines = linesOf(file);
  // The heading, one line for test 1, five for test 2, two for each of tests 3 to 6 and a blank
  // line: 1 + 1 + 5 + 8 + 1 = 16.
  ASSERT_EQ(lines.size(), 16u) << file;
  ASSERT_TRUE(shaped(lines[2], "  2 ~~~~~~~ MB/sec  Pattern FFFFFFFF \t ERROR Was ~~~~~~~~")) << lines[2];
  const std::string sum = lines[2].substr(lines[2].size() - 8);
  EXPECT_NE(sum, "FFFFFFFF");
  EXPECT_EQ(lines[3], " 256 4 byte words checked and 2 errors found");
  EXPECT_EQ(lines[4], " 2 errors");
  // One word was changed but two errors are counted, because word 0 is expected to hold the
  // differing sum by the time of the scan.
  EXPECT_EQ(lines[5], " Pattern FFFFFFFF Was " + sum + " Word 0");
  EXPECT_EQ(lines[6], " Pattern FFFFFFFF Was 00000000 Word 8");
  for (int test = 3; test <= 6; ++test) {
    const std::size_t at = 7 + 2 * static_cast<std::size_t>(test - 3);
    EXPECT_TRUE(shaped(lines[at] + "\n", okShape(test, intstress::pattern1[test - 1], "~~~~~~~~~~"))) << lines[at];
    // This line appears even for a clean test once errorp is set, and it marks the full scan.
    EXPECT_EQ(lines[at + 1], " 256 4 byte words checked but no errors found");
  }
  EXPECT_EQ(lines[15], "");
  EXPECT_EQ(intstress::errorp, 1);
  EXPECT_TRUE(console.ends_with(kErrors)) << console;
}

TEST_F(GroupRun, ReadChangeTheSumCannotSeeIsFoundByTheChecks) {
  // 2^31 at a word the sum counts twice leaves the sum as it was.
  const struct {
    Stage stage;
    std::size_t word;
    std::string expected;
  } cases[] = {
      {Stage::generated, 2,
       "    ERROR found checking data after generation - Test 4\n"
       " 256 4 byte words checked and 1 errors found\n 1 errors\n Pattern 55555555 Was D5555555 Word 2\n"
       "  4 ~~~~~~~ MB/sec  Pattern 55555555 Result OK ~~~~~~~~~~ passes\n"
       " No Errors in Reliability/Speed Test FAILED ON END COMPARE\n"
       " 256 4 byte words checked and 1 errors found\n 1 errors\n Pattern 55555555 Was D5555555 Word 2\n"},
      {Stage::beforeReads, 6,
       "  4 ~~~~~~~ MB/sec  Pattern 55555555 Result OK ~~~~~~~~~~ passes\n"
       " No Errors in Reliability/Speed Test FAILED ON END COMPARE\n"
       " 256 4 byte words checked and 1 errors found\n 1 errors\n Pattern AAAAAAAA Was 2AAAAAAA Word 6\n"},
  };
  for (const auto& c : cases) {
    // The reset restores 8 KBytes and one second, which don't fit the fixture's area and timing,
    // so both are set again.
    resetIntstress();
    intstress::RrunSecs = 0;
    intstress::useMemKB = 1;
    std::fclose(intstress::outfile);
    // Opened with truncation, so that the search below can't find lines of the case before.
    intstress::outfile = std::fopen(path("logInt0.txt").c_str(), "w+");
    run(false, true, [&](Stage stage, int test, int) {
      if (stage == c.stage && test == 4) area()[c.word] ^= 0x80000000;
    });
    const std::size_t start = file.find(c.stage == Stage::generated ? "\n    ERROR" : "\n  4 ") + 1;
    ASSERT_NE(start, 0u) << file;
    EXPECT_TRUE(shaped(file.substr(start, c.expected.size()), c.expected)) << file;
    // Comparing the whole remainder shows that no scan lines follow tests 5 and 6: unlike a
    // differing sum, these errors do not force full scans.
    EXPECT_TRUE(shaped(file.substr(start + c.expected.size()), okShape(5, 0x33333333, "~~~~~~~~~~") +
                                                                   okShape(6, 0xF0F0F0F0, "~~~~~~~~~~") + "\n"))
        << file;
    EXPECT_EQ(intstress::errorp, 0);
    EXPECT_TRUE(console.ends_with(kErrors)) << console;
  }
}
