// The cooling figures against a board whose temperature, clock and flags follow a script
// with known answers: 45 C at rest for a minute, a rise of 0.3 C/s from the load's start
// to 81 C, the throttled flag and 1200 MHz from 80 C on, and a fall of 1 C/s once the
// load ends. Samples come every 2 s at an odd offset: times must be right within one.
#include "judge/cooling.h"

#include "judge/throttle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace boardsuite;

namespace {

constexpr double kInterval = 2;
constexpr double kIdleEnd = 60, kLoadEnd = 360, kCooldownEnd = 480;
constexpr double kThrottleAt = kIdleEnd + (80 - 45) / 0.3;  // 176.7

double celsiusAt(double t) {
  if (t < kIdleEnd) return 45;
  if (t <= kLoadEnd) return std::min(81.0, 45 + 0.3 * (t - kIdleEnd));
  return std::max(41.0, 81 - (t - kLoadEnd));
}

// end: where the samples stop; celsius, flags: whether they were measured.
std::vector<TimelineSample> script(double end = kCooldownEnd, bool celsius = true, bool flags = true) {
  std::vector<TimelineSample> samples;
  for (double t = 0.3; t <= end; t += kInterval) {
    const bool throttled = t >= kThrottleAt && t <= kLoadEnd;
    TimelineSample sample{t, std::nullopt, 0, throttled ? 1200 : 1500, std::nullopt};
    sample.scalingMHz = sample.armMHz;
    if (celsius) sample.celsius = celsiusAt(t);
    if (flags) sample.throttle = throttled ? 0x40004u : t > kLoadEnd ? 0x40000u : 0u;
    samples.push_back(sample);
  }
  return samples;
}

Phases phases(bool idle = true, bool cooldown = true) {
  Phases p;
  if (idle) p.idleStart = 0, p.idleEnd = kIdleEnd;
  p.loadStart = kIdleEnd;
  p.loadEnd = kLoadEnd;
  if (cooldown) p.cooldownEnd = kCooldownEnd;
  return p;
}

// Two copies of 15-second passes over the load: 700 at the full clock, 560 once throttled.
std::vector<CopyVerdict> copies() {
  std::vector<CopyVerdict> list;
  for (double offset : {0.0, 0.4}) {
    CopyVerdict copy;
    copy.stage = "burnin";
    copy.startedAt = kIdleEnd + offset;
    for (double t = copy.startedAt; t + 15 <= kLoadEnd + 1; t += 15)
      copy.passList.push_back({15, t + 15 <= kThrottleAt ? 700.0 : 560.0, true});
    list.push_back(copy);
  }
  return list;
}

}  // namespace

TEST(Cooling, ScriptedProfileGivesItsKnownFigures) {
  const CoolingFigures figures = coolingFigures(script(), phases(), copies());
  EXPECT_TRUE(figures.temperatureMeasured && figures.clockMeasured && figures.throttlingMeasured);
  EXPECT_EQ(figures.idleC, 45.0);
  EXPECT_EQ(figures.peakC, 81.0);
  EXPECT_NEAR(*figures.peakAtSeconds, 120, kInterval);
  EXPECT_EQ(figures.steadyC, 81.0);
  ASSERT_TRUE(figures.firstThrottleSeconds);
  EXPECT_NEAR(*figures.firstThrottleSeconds, kThrottleAt - kIdleEnd, kInterval);
  EXPECT_EQ(figures.fullClockMHz, 1500);
  EXPECT_NEAR(*figures.fullClockShare, (kThrottleAt - kIdleEnd) / (kLoadEnd - kIdleEnd), kInterval / 300);
  ASSERT_TRUE(figures.cooldownSeconds);
  EXPECT_NEAR(*figures.cooldownSeconds, 81 - 50, kInterval) << "down to idle_c + 5";
  ASSERT_EQ(figures.speedHeld.size(), 1u);
  EXPECT_EQ(figures.speedHeld[0].stage, "burnin");
  EXPECT_DOUBLE_EQ(*figures.speedHeld[0].share, 0.8);
}

// Without an idle phase the load's first 10 s stand in: the board is barely warmer then.
TEST(Cooling, WithoutIdleTheLoadsFirstSecondsStandIn) {
  std::vector<TimelineSample> fromLoad = script();
  std::erase_if(fromLoad, [](const TimelineSample& sample) { return sample.at < kIdleEnd; });
  const CoolingFigures figures = coolingFigures(fromLoad, phases(false, true), copies());
  ASSERT_TRUE(figures.idleC);
  EXPECT_NEAR(*figures.idleC, 45 + 0.3 * 5, 0.3 * kInterval) << "median over the stand-in's 10 s";
  EXPECT_EQ(figures.fullClockMHz, 1500);
  // A monitor slower than the stand-in's seconds: its first sample of the load.
  std::vector<TimelineSample> sparse;
  for (const TimelineSample& sample : script())
    if (std::fmod(sample.at - 0.3, 30) < 1e-6 && sample.at > kIdleEnd) sparse.push_back(sample);
  EXPECT_EQ(coolingFigures(sparse, phases(false, true), {}).idleC, sparse.front().celsius);
}

TEST(Cooling, NothingMeasuredIsNoneNotZero) {
  std::vector<TimelineSample> bare = script(kCooldownEnd, false, false);
  for (TimelineSample& sample : bare) sample.armMHz = 0;
  const CoolingFigures figures = coolingFigures(bare, phases(), {});
  EXPECT_FALSE(figures.temperatureMeasured || figures.clockMeasured || figures.throttlingMeasured);
  for (const auto& figure : {figures.idleC, figures.peakC, figures.peakAtSeconds, figures.steadyC,
                             figures.firstThrottleSeconds, figures.fullClockShare, figures.cooldownSeconds})
    EXPECT_FALSE(figure);
  EXPECT_TRUE(figures.speedHeld.empty());
}

TEST(Cooling, NeverThrottledAndNotCooledDown) {
  std::vector<TimelineSample> cool = script(kLoadEnd + 20);
  for (TimelineSample& sample : cool) sample.throttle = 0u, sample.armMHz = 1500;
  const CoolingFigures figures = coolingFigures(cool, phases(), {});
  EXPECT_TRUE(figures.throttlingMeasured);
  EXPECT_FALSE(figures.firstThrottleSeconds) << "never";
  EXPECT_EQ(figures.fullClockShare, 1.0);
  EXPECT_FALSE(figures.cooldownSeconds) << "the samples end at 61 C, far from idle";
  EXPECT_FALSE(coolingFigures(script(), phases(true, false), {}).cooldownSeconds) << "no cool-down phase";
}

// Since-boot bits alone are no throttling now; under-voltage is.
TEST(Cooling, OnlyTheNowBitsCount) {
  std::vector<TimelineSample> samples = script(kLoadEnd);
  for (TimelineSample& sample : samples) sample.throttle = 0x50000u;
  EXPECT_FALSE(coolingFigures(samples, phases(), {}).firstThrottleSeconds);
  samples[40].throttle = 0x1u;
  EXPECT_NEAR(*coolingFigures(samples, phases(), {}).firstThrottleSeconds, samples[40].at - kIdleEnd, 1e-9);
}

TEST(Cooling, StagesHoldTheirOwnSpeed) {
  std::vector<CopyVerdict> list = copies();
  CopyVerdict memory;
  memory.stage = "memory";
  memory.startedAt = kLoadEnd + 1;
  memory.passList = {{5, 2000, true}, {5, 1990, true}};
  list.push_back(memory);
  const std::vector<SpeedHeld> held = coolingFigures(script(), phases(), list).speedHeld;
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[1].stage, "memory");
  EXPECT_DOUBLE_EQ(*held[1].share, 1.0) << "a stage shorter than a minute is its own first and last minute";
  const std::vector<StageSpan> spans = stageSpans(list);
  EXPECT_EQ(spans[1].from, kLoadEnd + 1);
  EXPECT_EQ(spans[1].to, kLoadEnd + 11);
}

// An even number of values: the mean of the two middle ones, for each figure a median makes.
TEST(Cooling, EvenCountsTakeTheMeanOfTheMiddleTwo) {
  Phases p;
  p.idleStart = 0, p.idleEnd = 10, p.loadStart = 10, p.loadEnd = 100;
  std::vector<TimelineSample> samples;
  for (const auto& [at, celsius] : std::vector<std::pair<double, double>>{
           {2, 40}, {4, 44}, {6, 41}, {8, 50}, {60, 70}, {70, 90}, {80, 72}, {90, 74}})
    samples.push_back({at, celsius, 1000, 1000, 0u});
  CopyVerdict copy;
  copy.stage = "burnin";
  copy.startedAt = 10;
  copy.passList = {{15, 100, true}, {15, 300, true}, {15, 200, true}, {15, 400, true}, {15, 90, true}, {15, 110, true}};
  const CoolingFigures figures = coolingFigures(samples, p, {copy});
  EXPECT_EQ(figures.idleC, 42.5) << "40, 41, 44, 50";
  EXPECT_EQ(figures.steadyC, 73) << "70, 72, 74, 90";
  ASSERT_EQ(figures.speedHeld.size(), 1u);
  // The first minute's passes (starting before 70 s: 100, 300, 200, 400) against the
  // last's (ending after 40 s: 200, 400, 90, 110).
  EXPECT_DOUBLE_EQ(*figures.speedHeld[0].share, 155.0 / 250.0);
}

// The board's own full clock where it is known: a board held at 600 MHz is not at its full clock.
TEST(Cooling, FullClockIsTheBoardsOwnWhereKnown) {
  std::vector<TimelineSample> slow = script();
  for (TimelineSample& sample : slow) sample.armMHz = 600;
  const CoolingFigures seen = coolingFigures(slow, phases(), {});
  EXPECT_EQ(seen.fullClockMHz, 600);
  EXPECT_EQ(seen.fullClockShare, 1.0);
  EXPECT_EQ(seen.fullClockFrom, kFullClockSeen);
  const CoolingFigures own = coolingFigures(slow, phases(), {}, 1200, kFromArmFreq);
  EXPECT_EQ(own.fullClockMHz, 1200);
  EXPECT_EQ(own.fullClockShare, 0.0);
  EXPECT_EQ(own.fullClockFrom, kFromArmFreq);
  EXPECT_EQ(coolingFigures(script(), phases(), {}, 1500, kFromCpufreq).fullClockShare,
            coolingFigures(script(), phases(), {}).fullClockShare)
      << "the highest seen at rest was the board's own";
}

// The limit reached at rest: the idle figures stand, no load's figure is made up.
TEST(Cooling, ALoadThatNeverBeganHasNoLoadFigures) {
  Phases p;
  p.idleStart = 0, p.idleEnd = 20, p.loadStart = 20, p.loadEnd = 20, p.loadBegan = false;
  const CoolingFigures figures = coolingFigures(script(20), p, copies());
  EXPECT_EQ(figures.idleC, 45.0);
  EXPECT_EQ(figures.peakC, 45.0);
  for (const auto& figure : {figures.peakAtSeconds, figures.steadyC, figures.firstThrottleSeconds,
                             figures.fullClockShare, figures.cooldownSeconds})
    EXPECT_FALSE(figure);
  EXPECT_TRUE(figures.speedHeld.empty());
}

// Burn-in and the reliability run repeat one piece of work; the others' passes are
// different tests, kernels or patterns, whose last against first is no speed held.
TEST(Cooling, SpeedHeldOnlyWherePassesAreOneWork) {
  GraphicsSettings benchmark;
  benchmark.benchmark = true;
  const std::pair<ProgramRun, bool> runs[] = {
      {burninRun(BurninSettings{}, 1), false},     {graphicsRun(GraphicsSettings{}), false},
      {graphicsRun(benchmark), true},              {intstressRun(MemorySettings{}, 1), true},
      {loopsRun(LoopsSettings{}, 1), true},        {storageRun(StorageSettings{}, 1), true}};
  for (const auto& [run, differ] : runs) {
    CopyRecord record;
    record.run = run;
    std::vector<CopyVerdict> list = copies();
    for (CopyVerdict& copy : list) copy.passesDiffer = judgeCopy(record).passesDiffer;
    const std::vector<SpeedHeld> held = coolingFigures(script(), phases(), list).speedHeld;
    ASSERT_EQ(held.size(), 1u) << run.program;
    EXPECT_EQ(held[0].passesDiffer, differ) << run.program;
    EXPECT_EQ(held[0].share.has_value(), !differ) << run.program;
  }
}

// A moment of the session told on the load's clock: what comes before the load says so,
// a session whose load never began counts from its own start.
TEST(Cooling, MomentsOnTheLoadsClock) {
  Phases never = phases();
  never.loadBegan = false;
  const struct {
    Phases phases;
    double at;
    bool named;
    const char* text;
  } cases[] = {
      {phases(), kIdleEnd + 75, false, "1:15"},
      {phases(), kIdleEnd + 75, true, "1:15 into the load"},
      {phases(), kIdleEnd - 15, false, "0:15 before the load"},
      {phases(), kIdleEnd - 15, true, "0:15 before the load"},
      // Within half a second of the start, as the minutes round: its start.
      {phases(), kIdleEnd - 0.4, true, "0:00 into the load"},
      {never, 30, true, "0:30 into the session"},
  };
  for (const auto& c : cases) EXPECT_EQ(momentText(c.phases, c.at, c.named), c.text) << c.at;
  EXPECT_STREQ(clockOrigin(phases()), "the load's start");
  EXPECT_STREQ(clockOrigin(never), "the session's start");
}
