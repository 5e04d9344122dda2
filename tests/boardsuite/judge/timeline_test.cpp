/*
 * Checks, on short hand-written series, how clock falls, throttle flags, pass speeds and gaps are
 * placed on a session's timeline. Clock samples and throttle readings carry moments of their own,
 * so much of the testing is about matching the two: inside the interval, at its edge and beyond
 * it. The rest covers stretches with a start and an end, and how a monitor's samples are shifted
 * and thinned into timeline samples. The tests share no state.
 */
#include "judge/timeline.h"

#include <gtest/gtest.h>

using namespace boardsuite;

namespace {

TimelineSample sample(double at, int armMHz, std::optional<unsigned> throttle = std::nullopt) {
  return {at, 50.0 + at, 600, armMHz, throttle};
}

}  // namespace

TEST(Timeline, ClockFallsKeepTheirMomentTemperatureAndFlags) {
  const std::vector<TimelineSample> samples = {
      sample(0, 1500), sample(1, 1490), sample(2, 1200), sample(3, 0),
      sample(4, 600),  sample(5, 1500), sample(8, 1400),
  };
  // The sampler's own moments: the answer for the fall at 2 comes just after it.
  const std::vector<ThrottleReading> readings = {{0.1, 0u}, {1.1, 0u},       {2.1, 0x20002u},
                                                 {3.1, 0x4u}, {4.1, 0x60006u}, {5.1, 0x60000u}};
  // The falls are 1490 to 1200 at 2 and 1500 to 1400 at 8. The 600 at 4 comes after an unmeasured
  // 0 and is not set against the 1200 before that.
  const std::vector<ClockFall> falls = clockFalls(samples, readings, 1);
  ASSERT_EQ(falls.size(), 2u) << "10 MHz is no fall, nor is an unmeasured clock";
  EXPECT_EQ(falls[0].at, 2);
  EXPECT_EQ(falls[0].fromMHz, 1490);
  EXPECT_EQ(falls[0].toMHz, 1200);
  EXPECT_EQ(falls[0].celsius, 52.0);
  EXPECT_EQ(falls[0].throttle, 0x20002u);
  EXPECT_EQ(falls[1].at, 8);
  EXPECT_EQ(falls[1].throttle, std::nullopt) << "no answer near it";
}

TEST(Timeline, FlagsAroundAMoment) {
  const std::vector<ThrottleReading> readings = {{0.5, 0x1u}, {1.4, std::nullopt}, {2.0, 0x4u}, {9.0, 0x8u}};
  // Both ends of the window count: from 0 to 2 it holds 0x1 and 0x4, which are joined bit by bit
  // to 0x5, and the reading without an answer adds nothing.
  EXPECT_EQ(throttleAround(readings, 1.0, 1), 0x5u);
  EXPECT_EQ(throttleAround(readings, 1.0, 0), std::nullopt);
  EXPECT_EQ(throttleAround(readings, 5.0, 1), std::nullopt);
  EXPECT_EQ(throttleAround(readings, 8.5, 1), 0x8u);
}

TEST(Timeline, ThrottleReadingNearestASample) {
  const std::vector<ThrottleReading> readings = {{0.0, 0u}, {1.0, 0x4u}, {2.0, std::nullopt}, {10.0, 0x1u}};
  // Midway between two readings, the earlier one is taken.
  EXPECT_EQ(throttleAt(readings, 0.5, 1), 0u);
  EXPECT_EQ(throttleAt(readings, 1.2, 1), 0x4u);
  EXPECT_EQ(throttleAt(readings, 2.5, 1), std::nullopt) << "no answer then";
  EXPECT_EQ(throttleAt(readings, 6.0, 1), std::nullopt) << "too far from any reading";
  EXPECT_EQ(throttleAt(readings, 10.0, 1), 0x1u);
  EXPECT_EQ(throttleAt({{3.0, 0x4u}}, 2.5, 1), 0x4u) << "before the first, the first";
  EXPECT_EQ(throttleAt({}, 1.0, 1), std::nullopt);
}

TEST(Timeline, ThrottledStretches) {
  const std::vector<ThrottleReading> readings = {{0, 0u}, {1, 0x4u}, {2, 0x50004u}, {3, 0x50000u},
                                                 {4, 0x8u}, {5, std::nullopt}};
  // The low bits open a stretch and keep it open, as 0x50004 does at 2. It ends at the moment of
  // the first reading without them, or of one without an answer, as at 5.
  const std::vector<Stretch> stretches = throttledStretches(readings, 1);
  ASSERT_EQ(stretches.size(), 2u) << "since-boot bits alone are no stretch";
  EXPECT_EQ(stretches[0].from, 1);
  EXPECT_EQ(stretches[0].to, 3);
  EXPECT_EQ(stretches[1].from, 4);
  EXPECT_EQ(stretches[1].to, 5);
  // Under-voltage alone holds the clock down as much as the throttling flags.
  const std::vector<Stretch> underVoltage = throttledStretches({{0, 0u}, {1, 0x1u}, {2, 0x10001u}, {3, 0x10000u}}, 1);
  ASSERT_EQ(underVoltage.size(), 1u);
  EXPECT_EQ(underVoltage[0].from, 1);
  EXPECT_EQ(underVoltage[0].to, 3);
  EXPECT_FALSE(throttlingAvailable({{0, std::nullopt}}));
  EXPECT_TRUE(throttlingAvailable(readings));
}

TEST(Timeline, SpeedOfThePassCoveringAMoment) {
  CopyVerdict copy;
  copy.startedAt = 2;
  copy.passList = {{15, 100, true}, {15, 90, true}};
  EXPECT_EQ(speedAt(copy, 1), std::nullopt);
  EXPECT_EQ(speedAt(copy, 2), 100);
  // The passes run from 2 to 17 and from 17 to 32; their shared moment belongs to the earlier.
  EXPECT_EQ(speedAt(copy, 17), 100);
  EXPECT_EQ(speedAt(copy, 17.5), 90);
  EXPECT_EQ(speedAt(copy, 33), std::nullopt);
}

// A step well over the interval is a gap, from an interval after the sample before it.
TEST(Timeline, GapsInTheSamples) {
  EXPECT_TRUE(sampleGaps({0, 1, 2.1, 3, 5.4, 6}, 1).empty()) << "a late sample or two is no gap";
  const std::vector<Stretch> gaps = sampleGaps({0, 1, 2, 23, 24, 30}, 1);
  ASSERT_EQ(gaps.size(), 2u);
  EXPECT_EQ(gaps[0].from, 3);
  EXPECT_EQ(gaps[0].to, 23);
  EXPECT_EQ(gaps[1].from, 25);
  EXPECT_EQ(gaps[1].to, 30);
  // From 10 to 23 is 13 seconds of the first gap, from 25 to 26 one second of the second.
  EXPECT_EQ(gapSeconds(gaps, 10, 26), 13 + 1);
  // The stretch from 20 to 26 touches both gaps and so makes them one, 3 to 30.
  const std::vector<Stretch> joined = joinedGaps(gaps, {{20, 26}, {40, 41}});
  ASSERT_EQ(joined.size(), 2u);
  EXPECT_EQ(joined[0].from, 3);
  EXPECT_EQ(joined[0].to, 30);
  EXPECT_EQ(joined[1].from, 40);
}

// Each sample a moment of its own: one in the same tenth of a second as the one before (a
// monitor stopped and continued took two at once) is left out; a run started again follows
// the last.
TEST(Timeline, SamplesAreMomentsOfTheirOwn) {
  MonitorLog log;
  for (double seconds : {0.0, 1.0, 9.5, 9.53, 9.58, 10.9}) log.samples.push_back({seconds, 50.0, 600, 1200});
  const std::vector<TimelineSample> first = buildTimeline(log, 2, {}, 1);
  std::vector<double> at;
  for (const TimelineSample& s : first) at.push_back(s.at);
  // 11.53 falls in the tenth of 11.5 and goes; 11.58 rounds to 11.6 and stays.
  EXPECT_EQ(at, (std::vector<double>{2, 3, 11.5, 11.58, 12.9}));
  EXPECT_EQ(buildTimeline(log, 13.2, {}, 1, first).size(), first.size() + 5) << "13.2 follows 12.9";
  const std::vector<TimelineSample> both = buildTimeline(log, 12.93, {}, 1, first);
  // Two of six go: 12.93 against the earlier run's 12.9, and 22.51 against 22.46, both 22.5.
  ASSERT_EQ(both.size(), first.size() + 4);
  EXPECT_EQ(both[first.size()].at, 13.93) << "12.93 is 12.9 in samples.csv";
}
