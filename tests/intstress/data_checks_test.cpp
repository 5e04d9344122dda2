/*
 * Fills a small data area with one row of patterns, changes chosen words, and runs the checks over
 * it. The results land in process-wide counters and records, which the tests read directly or as
 * printed report text. The fixture resets that state before each test, and a SmallArea must exist
 * before a check runs because it sets the area pointer and the sizes. Words alternate between two
 * classes in runs of four: words 0 to 3 hold pattern 1, words 4 to 7 pattern 2.
 */
#include "error_report.h"
#include "intstress_fixtures.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

class DataChecks : public ::testing::Test {
 protected:
  void SetUp() override { resetIntstress(); }

  // The error report block as the results file would receive it.
  static std::string report() {
    // The position after writing gives the length of the text. The rewind is also what lets the
    // stream change from writing to reading, and closing the temporary file removes it.
    FILE* file = std::tmpfile();
    intstress::reportErrors(file);
    std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    return text;
  }
};

}  // namespace

TEST_F(DataChecks, IntactAreaPassesForEveryPatternAndWithTheFullScan) {
  SmallArea area(8);
  // With errorp at 1 the full scan runs even though the fast check finds nothing, and it must
  // leave the same zero counts.
  for (int forced : {0, 1}) {
    intstress::errorp = forced;
    for (int row = 0; row < 6; ++row) {
      area.fill(row);
      intstress::checkData();
      EXPECT_EQ(intstress::errors, 0) << row;
      EXPECT_EQ(intstress::errord, 0) << row;
      EXPECT_EQ(intstress::mempasses, 64);
      const std::uint32_t p1 = intstress::pattern1[row], p2 = intstress::pattern2[row];
      EXPECT_EQ(std::vector<std::uint32_t>(intstress::sumCheck, intstress::sumCheck + 4),
                (std::vector<std::uint32_t>{p1, p1, p2, p2}));
    }
  }
}

TEST_F(DataChecks, OneWrongWordIsFoundInItsClassAndRecorded) {
  // The class follows from the word number: word 1023 is in run 1023 / 4 = 255, an odd one, so
  // class 2; word 1024 is in run 256, so class 1.
  const struct {
    int row;
    long long word;
    std::uint32_t value;
    bool class1Fails;  // the fast check's verdict per class
    bool class2Fails;
  } cases[] = {
      {0, 5, 0xFFFFFFFB, false, true},  // OR still the pattern, AND not
      {0, 0, 0x00000001, true, false},  // AND still the pattern, OR not
      {1, 2, 0xFFFFFFFE, true, false},
      {2, 1023, 0x5A5A5A5B, false, true},
      {3, 1024, 0x55555554, true, false},  // second half
      {4, 1536, 0x00000000, true, false},
      {5, 2047, 0x0F0F0F0E, false, true},  // last word of the region
  };
  SmallArea area(8);
  for (const auto& c : cases) {
    area.fill(c.row);
    // Read before the word is overwritten, since this is the pattern the error record must show.
    const std::uint32_t expected = area[c.word];
    area[c.word] = c.value;
    intstress::checkData();
    // A class passes when both its sums equal its pattern, so either one differing is a failure.
    const bool class1Fails = intstress::sumCheck[0] != intstress::usePattern1 || intstress::sumCheck[1] != intstress::sumCheck[0];
    const bool class2Fails = intstress::sumCheck[2] != intstress::usePattern2 || intstress::sumCheck[3] != intstress::sumCheck[2];
    EXPECT_EQ(class1Fails, c.class1Fails) << c.word;
    EXPECT_EQ(class2Fails, c.class2Fails) << c.word;
    EXPECT_EQ(intstress::errors, 1) << c.word;
    ASSERT_EQ(intstress::errord, 1) << c.word;
    EXPECT_EQ(intstress::sbdata[0], expected);
    EXPECT_EQ(intstress::isdata[0], c.value);
    EXPECT_EQ(intstress::errword[0], c.word);
  }
}

TEST_F(DataChecks, ReportOfOneWrongWordInTheDefaultArea) {
  SmallArea area(8);
  area.fill(0);
  area[5] = 0xFFFFFFFB;
  intstress::checkData();
  EXPECT_EQ(report(),
            " 2048 4 byte words checked and 1 errors found\n"
            " 1 errors\n"
            " Pattern FFFFFFFF Was FFFFFFFB Word 5\n");
}

TEST_F(DataChecks, WordsAfterTheTestedRegionAreNotChecked) {
  SmallArea area(8);
  area.fill(3);
  // 8 KBytes are 2048 words, numbered 0 to 2047. These eight lie in the extra 256 bytes behind
  // them.
  for (int w = 2048; w < 2056; ++w) area[w] = 0;
  intstress::checkData();
  EXPECT_EQ(intstress::errors, 0);
}

TEST_F(DataChecks, AllWrongWordsAreCountedAndTheFirstTwelveRecordedInAreaOrder) {
  // The heading changes at 12 errors, not at 13: exactly twelve are still announced as the first
  // 12.
  const struct {
    int count;
    const char* heading;
  } cases[] = {{11, " 11 errors\n"}, {12, " First 12 errors\n"}, {40, " First 12 errors\n"}};
  SmallArea area(8);
  for (const auto& c : cases) {
    // Refilling removes the changes of the case before. The spacing keeps the last changed word
    // inside the region: 40 errors give a step of 51 and a last word of 3 + 51 x 39 = 1992.
    area.fill(2);
    // Both classes, both halves; the last changed first, which the records must not show.
    const int step = 2040 / c.count;
    for (int i = c.count - 1; i >= 0; --i) area[3 + step * i] ^= 0x00010000;
    intstress::checkData();
    EXPECT_EQ(intstress::errors, c.count);
    ASSERT_EQ(intstress::errord, std::min(c.count, 12));

    std::string expected = " 2048 4 byte words checked and " + std::to_string(c.count) + " errors found\n" + c.heading;
    for (int e = 0; e < intstress::errord; ++e) {
      const int word = 3 + step * e;
      const std::uint32_t pattern = (word / 4) % 2 == 0 ? 0xA5A5A5A5 : 0x5A5A5A5A;
      char line[80];
      std::snprintf(line, sizeof line, " Pattern %8.8X Was %8.8X Word %d\n", pattern, pattern ^ 0x00010000, word);
      expected += line;
    }
    EXPECT_EQ(report(), expected) << c.count;
  }
}
