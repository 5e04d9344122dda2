/*
 * Checks the generated data patterns, the file orders and their printed tables. resetStorestress
 * prepares the global tables; listing then sends writeTables through a temporary file and returns
 * the text, so that both arrays and print can be compared. baseData counts from 0, while the
 * printed numbers and both indices of sequences count from 1.
 */
#include "storestress_fixtures.h"

#include <algorithm>

namespace {

using storestress::baseData;
using storestress::sequences;

std::string listing() {
  storestress::outfile = std::tmpfile();
  storestress::writeTables();
  std::rewind(storestress::outfile);
  std::string text;
  for (int c; (c = std::fgetc(storestress::outfile)) != EOF;) text += static_cast<char>(c);
  std::fclose(storestress::outfile);
  // The file is closed, so the global must not go on pointing to it.
  storestress::outfile = nullptr;
  return text;
}

}  // namespace

TEST(Patterns, PrintedListNumbersTheEntriesFromOne) {
  resetStorestress();
  const std::vector<std::string> lines = linesOf(listing());
  // Four heading lines and 82 rows of two entries make 86, which the indexing below relies on.
  ASSERT_GE(lines.size(), 86u);
  EXPECT_EQ(lines[0], " Patterns Generated");
  EXPECT_EQ(lines[2], " Number         Pattern        Or Number         Pattern        Or");
  const struct {
    int number;
    const char* decimal;
    const char* hex;
  } cases[] = {
      {1, "0", "0"},          {2, "1", "1"},          {33, "1", "1"},
      {48, "1431655765", "55555555"}, {83, "-1", "FFFFFFFF"}, {164, "-65536", "FFFF0000"},
  };
  for (const auto& c : cases) {
    // Two entries a line, from line 5: odd numbers in the first half of the line.
    const std::string& line = lines[4 + (c.number - 1) / 2];
    // An entry takes 7 + 16 + 10 = 33 columns. Number 48 is in lines[27], as 47 / 2 is 23, and
    // starts at offset 33, as 47 % 2 is 1.
    const std::string half = line.substr((c.number - 1) % 2 * 33, 33);
    EXPECT_EQ(half, format("%7d%16s%10s", c.number, c.decimal, c.hex)) << c.number;
  }
}

TEST(Patterns, WalkingOneStripesAndComplements) {
  resetStorestress();
  for (int bit = 0; bit < 31; ++bit) EXPECT_EQ(baseData[1 + bit], 1 << bit) << bit;
  // Width 3 gives five stripes after the 16 of width 1 and the 8 of width 2.
  const std::int32_t width3[] = {0x7, 0x1C7, 0x71C7, 0x1C71C7, 0x71C71C7};
  // Each entry adds three ones six places further up: 0x7 + 0x1C0 is 0x1C7.
  for (int j = 0; j < 5; ++j) EXPECT_EQ(baseData[56 + j], width3[j]) << j;
  EXPECT_EQ(baseData[47], 0x55555555);
  EXPECT_EQ(baseData[55], 0x33333333);
  EXPECT_EQ(baseData[81], 0xFFFF);
  // The first 82 entries keep the sign bit clear, so their complements are negative and no value
  // occurs in both halves.
  for (int k = 0; k < 82; ++k) {
    EXPECT_EQ(baseData[82 + k], ~baseData[k]) << k;
    EXPECT_GE(baseData[k], 0) << k;
    EXPECT_LT(baseData[82 + k], 0) << k;
  }
}

TEST(FileOrders, TwelvePermutationsRepeatingThroughTheSteps) {
  resetStorestress();
  const int first12[12][4] = {{0, 1, 2, 3}, {1, 2, 3, 0}, {2, 3, 0, 1}, {3, 0, 2, 1}, {0, 2, 1, 3}, {1, 3, 2, 0},
                              {2, 0, 1, 3}, {3, 1, 2, 0}, {0, 3, 1, 2}, {1, 0, 3, 2}, {2, 1, 0, 3}, {3, 2, 1, 0}};
  for (int q = 1; q <= 12; ++q)
    for (int t = 1; t <= 4; ++t) EXPECT_EQ(sequences[t][q], first12[q - 1][t - 1]) << "step " << q << " turn " << t;
  for (int q = 1; q <= 164; ++q) {
    std::vector<int> order;
    for (int t = 1; t <= 4; ++t) order.push_back(sequences[t][q]);
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3})) << q;
    if (q > 12) {
      // Step 164 is 13 rounds of 12 and 8 more, so it repeats step 8: 3 1 2 0.
      for (int t = 1; t <= 4; ++t) EXPECT_EQ(sequences[t][q], sequences[t][q - 12]) << q;
    }
  }
}

TEST(FileOrders, ListedAfterThePatterns) {
  resetStorestress();
  const std::string text = listing();
  const std::size_t at = text.find("\n\n Sequences\n\n");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_TRUE(text.substr(0, at).ends_with(format("%7d%16d%10X%7d%16d%10X\n", 163, -32768, 0xFFFF8000u, 164, -65536,
                                                   0xFFFF0000u)));
  // 14 is the length of the heading searched for. 164 steps and two empty lines make 166.
  const std::vector<std::string> lines = linesOf(text.substr(at + 14));
  ASSERT_EQ(lines.size(), 166u);
  EXPECT_EQ(lines[0], "    1        0  1  2  3");
  EXPECT_EQ(lines[3], "    4        3  0  2  1");
  EXPECT_EQ(lines[12], "   13        0  1  2  3");
  EXPECT_EQ(lines[163], "  164        3  1  2  0");
  EXPECT_TRUE(text.ends_with("  164        3  1  2  0\n\n\n"));
}

TEST(FileOrders, OddPatternCountListsTheNextEntryToo) {
  resetStorestress();
  // Patterns are printed two to a row, so with 3 of them the last row also shows number 4,
  // baseData[3] = 4. The orders are listed singly and stop at step 3.
  storestress::patterns = 3;
  storestress::generateSequences();
  const std::string text = listing();
  EXPECT_NE(text.find(format("%7d%16d%10X%7d%16d%10X\n\n\n Sequences\n\n", 3, 2, 2u, 4, 4, 4u)), std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with("    3        2  3  0  1\n\n\n")) << text;
}
