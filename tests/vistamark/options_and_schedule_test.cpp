/*
 * Checks the two steps that settle what a run draws: readOptions turns the command line into
 * settings, and applySchedule turns the test number and the reliability flag into scene switches.
 * Both work on process-wide variables, so a case calls resetVistamark, sets its inputs, and then
 * compares those variables with the expected values.
 */
#include "run_settings.h"
#include "scene_state.h"
#include "test_schedule.h"
#include "vistamark_fixtures.h"
#include "vistamark_options.h"

#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace vistamark;

struct OptionCase {
  const char* name;
  std::vector<const char*> args;
  int reliability;
  int tests;
  int seconds;
  int wide;
  int high;
};

class Options : public ::testing::TestWithParam<OptionCase> {};

TEST_P(Options, SetTheRunAsGiven) {
  const OptionCase& c = GetParam();
  resetVistamark();
  // The program name takes position 0, so the first word of args lands at position 1, where an
  // option letter is looked for.
  std::vector<const char*> argv{"Vistamark"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  readOptions(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(reliabilityTest, c.reliability);
  EXPECT_EQ(maxTests, c.tests);
  EXPECT_EQ(maxTime, c.seconds);
  EXPECT_EQ(pixWide, c.wide);
  EXPECT_EQ(pixHigh, c.high);
}

// The minutes after R are shared out over 15 tests: 2 gives 2 * 60 / 15 = 8 seconds, 1 gives 4,
// and 999999999 would give 3999999996, so it is held at INT_MAX. Without a usable number R still
// selects reliability, at 10 seconds. The names become part of the gtest names, so they must be
// unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Vistamark, Options,
    ::testing::Values(
        OptionCase{"None", {}, 0, 16, 10, 1280, 720},
        OptionCase{"ReliabilityTwoMinutes", {"R", "2"}, 1, 15, 8, 1280, 720},
        // R alone runs the 15 tests its banner announces, 10 s each.
        OptionCase{"ReliabilityAlone", {"R"}, 1, 15, 10, 1280, 720},
        OptionCase{"ReliabilityZero", {"R", "0"}, 1, 15, 10, 1280, 720},
        OptionCase{"ReliabilityWord", {"reliable", "x"}, 1, 15, 10, 1280, 720},
        OptionCase{"ReliabilityHuge", {"R", "999999999"}, 1, 15, INT_MAX, 1280, 720},
        OptionCase{"WidthAndHeight", {"W", "800", "H", "600"}, 0, 16, 10, 800, 600},
        OptionCase{"LowerCase", {"w", "1024"}, 0, 16, 10, 1024, 720},
        OptionCase{"WidthZero", {"W", "0"}, 0, 16, 10, 1280, 720},
        OptionCase{"WidthNegative", {"W", "-5"}, 0, 16, 10, 1280, 720},
        OptionCase{"WidthWord", {"W", "wide"}, 0, 16, 10, 1280, 720},
        OptionCase{"WidthMissing", {"W"}, 0, 16, 10, 1280, 720},
        OptionCase{"UnknownLetterSkipped", {"x", "5", "W", "800"}, 0, 16, 10, 800, 720},
        // W at an even position is a value, and 800 at position 3 no known letter.
        OptionCase{"LetterAsValue", {"abc", "W", "800"}, 0, 16, 10, 1280, 720},
        OptionCase{"LaterPairOverrides", {"W", "640", "W", "320"}, 0, 16, 10, 320, 720},
        OptionCase{"LaterZeroKeepsEarlier", {"H", "480", "H", "0"}, 0, 16, 10, 1280, 480},
        OptionCase{"ThreePairsAll", {"R", "1", "W", "160", "H", "120"}, 1, 15, 4, 160, 120},
        OptionCase{"FourthPairIgnored", {"R", "1", "W", "160", "H", "120", "W", "99"}, 1, 15, 4, 160, 120}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

struct Switches {
  int dowire, doTunnel, doTextures, cubes, kk;
  bool operator==(const Switches&) const = default;
};

// testCount counts from 0 and is set after the reset, so nothing from an earlier call shows in the
// result.
Switches scheduled(int test, int reliability) {
  resetVistamark();
  reliabilityTest = reliability;
  testCount = test;
  applySchedule();
  return {dowire, doTunnel, doTextures, cubes, kk};
}

TEST(Schedule, SixteenTestsAreFourSizesTimesFourModes) {
  // The last two zeros are placeholders that the loop fills from sizes. The mode changes fastest:
  // test 6 takes mode 6 % 4 = 2 and size 6 / 4 = 1, which gives {0, 1, 0, 50, 15}.
  const Switches modes[4] = {{1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 1, 1, 0, 0}};
  const int sizes[4][2] = {{5, 15}, {50, 15}, {50, 30}, {50, 60}};
  const int triangles[4] = {900, 9000, 18000, 36000};
  for (int test = 0; test < 16; ++test) {
    Switches expected = modes[test % 4];
    expected.cubes = sizes[test / 4][0];
    expected.kk = sizes[test / 4][1];
    EXPECT_EQ(scheduled(test, 0), expected) << "test " << test + 1;
    // Ties the sizes to the triangle counts in the row labels: 5 * 15 * 12 = 900, 50 * 60 * 12 =
    // 36000.
    EXPECT_EQ(expected.cubes * expected.kk * 12, triangles[test / 4]);
  }
  EXPECT_STREQ(kSceneSizes[3].row, "36000+");
  EXPECT_STREQ(kDrawingModes[3].column, "Textured");
}

TEST(Schedule, ReliabilityDrawsTheTexturedHeaviestSceneInEveryTest) {
  // These are the switches that test 15 has in the benchmark schedule.
  for (int test = 0; test < 15; ++test) EXPECT_EQ(scheduled(test, 1), (Switches{0, 1, 1, 50, 60})) << test;
}

}  // namespace
