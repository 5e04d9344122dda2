/*
 * Checks which command line words set the passes and seconds of thermwatch, and which leave the
 * defaults of 10 and 1 alone.
 */
#include "monitor_options.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

struct OptionCase {
  std::vector<const char*> args;
  int passes;
  int seconds;
};

}  // namespace

TEST(ThermwatchOptions, PositionsOneAndThreeWithPositiveValues) {
  // In S 5 P 3 P 7 the last pair starts at position 5 and is not looked at, so passes stays 3.
  const OptionCase cases[] = {
      {{}, 10, 1},
      {{"p", "3", "s", "2"}, 3, 2},
      {{"Pass", "4"}, 4, 1},
      {{"P", "0"}, 10, 1},
      {{"P", "-5"}, 10, 1},
      {{"P", "x"}, 10, 1},
      {{"P"}, 10, 1},
      {{"S", "5", "P", "3", "P", "7"}, 3, 5},
      {{"X", "9", "P", "2"}, 2, 1},
      {{"3", "P", "2"}, 10, 1},  // position 2 is a value, never an option
      {{"P", "100000"}, 100000, 1},
  };
  for (const OptionCase& c : cases) {
    // These are globals that a refused value leaves untouched, so each case has to put the
    // defaults back.
    thermwatch::passes = 10;
    thermwatch::seconds = 1;
    std::vector<const char*> argv{"Thermwatch"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    thermwatch::readOptions(static_cast<int>(argv.size()), argv.data());
    std::string shown;
    for (const char* a : c.args) shown += std::string(a) + " ";
    EXPECT_EQ(thermwatch::passes, c.passes) << shown;
    EXPECT_EQ(thermwatch::seconds, c.seconds) << shown;
  }
}
