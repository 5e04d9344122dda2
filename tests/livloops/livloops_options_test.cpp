// The two options, their limits, and the positions in which they are looked for.
#include "livloops_driver.h"
#include "livloops_options.h"
#include "run_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct OptionCase {
  std::vector<const char*> args;
  int log;
  int reliability;
  double runSecs;
};

std::string shown(const std::vector<const char*>& args) {
  std::string text;
  for (const char* a : args) text += std::string(a) + " ";
  return text;
}

TEST(LivloopsOptions, LettersValuesAndPositions) {
  const OptionCase cases[] = {
      {{}, 0, 0, 1.0},
      {{"s", "90"}, 0, 1, 60.0},
      {{"S", "1"}, 0, 1, 1.0},
      {{"S", "0"}, 0, 0, 1.0},
      {{"S", "many"}, 0, 0, 1.0},
      {{"S", "-5"}, 0, 0, 1.0},
      {{"Secs", "12", "Log", "4"}, 4, 1, 12.0},
      {{"L", "100"}, 0, 0, 1.0},
      {{"L", "99"}, 99, 0, 1.0},
      {{"L", "5", "L", "-3"}, 5, 0, 1.0},
      {{"L", "5", "L", "0"}, 5, 0, 1.0},
      {{"l", "7"}, 7, 0, 1.0},
      {{"x", "L", "7"}, 7, 0, 1.0},
      {{"L"}, 0, 0, 1.0},
      {{"L", "S", "3"}, 0, 0, 1.0},  // S is taken as L's value (not a number), 3 is skipped
      // Positions 1 to 5 only; an option in position 5 takes position 6.
      {{"a", "b", "c", "d", "S", "9"}, 0, 1, 9.0},
      {{"a", "b", "c", "d", "e", "S", "9"}, 0, 0, 1.0},
      {{"L", "2", "S", "2", "L", "3", "S", "7"}, 3, 1, 2.0},
  };
  for (const OptionCase& c : cases) {
    livloops::resetRun(1.0);
    std::vector<const char*> argv{"livloops"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const int log = livloops::readOptions(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(log, c.log) << shown(c.args);
    EXPECT_EQ(livloops::reliability, c.reliability) << shown(c.args);
    EXPECT_EQ(livloops::runSecs, c.runSecs) << shown(c.args);
  }
}

}  // namespace
