/*
 * Feeds argument lists to the option reader and then to the division of test time, and compares
 * the six resulting settings with a table. The settings are process-wide, so each case starts from
 * the defaults, and an option that is refused shows up as a default left in place.
 */
#include "intstress_options.h"
#include "intstress_fixtures.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

// The times belong together: testSecs is passes times passSecs and can be less than the S value. S
// 25 gives 2 passes of 25 / 2 = 12 seconds, 24 in total.
struct OptionCase {
  std::vector<const char*> args;
  int kb;
  int log;
  int passSecs;
  int passes;
  int testSecs;
  bool note;
};

// Joins the arguments into a label that tells which case failed.
std::string shown(const std::vector<const char*>& args) {
  std::string text;
  for (const char* a : args) text += std::string(a) + " ";
  return text;
}

// The division works on the seconds just read, so it comes second. The argument list has no null
// pointer at its end, so its count is the bound.
void readAll(const std::vector<const char*>& args) {
  resetIntstress();
  std::vector<const char*> argv{"intstress"};
  argv.insert(argv.end(), args.begin(), args.end());
  intstress::readOptions(static_cast<int>(argv.size()), argv.data());
  intstress::divideTestTime();
}

}  // namespace

TEST(IntstressOptions, LettersValuesAndTheDivisionOfTestTime) {
  // A refused value keeps the earlier setting, not the default: L 3 followed by L 0 leaves 3. The
  // limit of ten places applies to letters, so a K in the tenth place still takes its value from
  // the eleventh.
  const OptionCase cases[] = {
      {{}, 8, 0, 1, 1, 1, false},
      {{"K", "64", "S", "30", "L", "2", "P"}, 64, 2, 10, 3, 30, true},
      {{"kbytes", "16", "secs", "5", "log", "9"}, 16, 9, 5, 1, 5, false},
      {{"S", "25"}, 8, 0, 12, 2, 24, false},
      {{"S", "100"}, 8, 0, 10, 10, 100, false},
      {{"S", "10"}, 8, 0, 10, 1, 10, false},
      {{"S", "11"}, 8, 0, 11, 1, 11, false},
      {{"S", "19"}, 8, 0, 19, 1, 19, false},
      {{"S", "20"}, 8, 0, 10, 2, 20, false},
      {{"L", "150"}, 8, 0, 1, 1, 1, false},
      {{"L", "99"}, 8, 99, 1, 1, 1, false},
      {{"L", "0"}, 8, 0, 1, 1, 1, false},
      {{"L", "3", "L", "0"}, 8, 3, 1, 1, 1, false},
      {{"K", "0"}, 8, 0, 1, 1, 1, false},
      {{"K", "-4"}, 8, 0, 1, 1, 1, false},
      {{"K", "x12"}, 8, 0, 1, 1, 1, false},
      {{"K"}, 8, 0, 1, 1, 1, false},
      {{"K", "99999999999"}, INT_MAX, 0, 1, 1, 1, false},
      // K and S leave their value to be examined in turn: here the value is a letter.
      {{"K", "S", "5"}, 8, 0, 5, 1, 5, false},
      {{"S", "K", "32"}, 32, 0, 1, 1, 1, false},
      // L passes over its value, letter or not.
      {{"L", "K", "32"}, 8, 0, 1, 1, 1, false},
      {{"L", "4", "P"}, 8, 4, 1, 1, 1, true},
      {{"X", "9", "-K", "", "p"}, 8, 0, 1, 1, 1, true},
      // Ten places after the program name are examined, values counted among them.
      {{"x", "x", "x", "x", "x", "x", "x", "x", "K", "16"}, 16, 0, 1, 1, 1, false},
      {{"x", "x", "x", "x", "x", "x", "x", "x", "x", "K", "16"}, 16, 0, 1, 1, 1, false},
      {{"x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "K", "16"}, 8, 0, 1, 1, 1, false},
      {{"x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "P"}, 8, 0, 1, 1, 1, false},
      // In single precision: 214748368 passes of 10 seconds, a total past the int range.
      {{"S", "2147483647"}, 8, 0, 10, 214748368, INT_MAX, false},
  };
  for (const OptionCase& c : cases) {
    readAll(c.args);
    EXPECT_EQ(intstress::useMemKB, c.kb) << shown(c.args);
    EXPECT_EQ(intstress::testlog, c.log) << shown(c.args);
    EXPECT_EQ(intstress::RrunSecs, c.passSecs) << shown(c.args);
    EXPECT_EQ(intstress::testPasses, c.passes) << shown(c.args);
    EXPECT_EQ(intstress::TrunSecs, c.testSecs) << shown(c.args);
    EXPECT_EQ(intstress::askForNote, c.note) << shown(c.args);
  }
}
