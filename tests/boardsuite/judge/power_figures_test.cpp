// The supply and power figures from the sampler's readings: the idle phase's median input,
// the load's lowest input with its first moment, the load's power and fans, the core's
// volts over the whole session; none where not measured.
#include "judge/power_figures.h"

#include <gtest/gtest.h>

using namespace boardsuite;

namespace {

// Idle from 0 to 10 s, load from 10 to 100, cool-down until 120. The readings in session() are
// placed against these bounds.
Phases restLoadCool() {
  Phases phases;
  phases.idleStart = 0;
  phases.idleEnd = 10;
  phases.loadStart = 10;
  phases.loadEnd = 100;
  phases.cooldownEnd = 120;
  return phases;
}

// Shortens the tables below; core volts and fans may be left out, and an empty optional means not
// measured.
PowerReading at(double seconds, std::optional<double> volts, std::optional<double> watts,
                std::optional<double> core = std::nullopt, std::vector<std::optional<double>> fans = {}) {
  return {seconds, volts, watts, core, std::move(fans)};
}

// The fans of a reading follow the order of fanNames. The second fan is named but never gives a
// speed.
SessionRecord session() {
  SessionRecord record;
  record.powerSource = "power-management chip's rails";
  record.fanNames = {"pwmfan fan1", "nct6798 CHA_FAN1"};
  record.power = {
      at(2, 5.08, 5, 0.80, {2000, std::nullopt}), at(6, 5.10, 5), at(8, 5.06, 5),
      at(20, 5.00, 8.0, 0.88, {3000, std::nullopt}), at(30, 4.86, 9.4, 0.90, {3200, std::nullopt}),
      // As low again later: the moment is the first.
      at(40, 4.86, 8.7, std::nullopt, {std::nullopt, std::nullopt}), at(50, std::nullopt, std::nullopt),
      // The cool-down's readings are no load's.
      at(110, 4.50, 20.0, 0.70, {5000, std::nullopt})};
  return record;
}

}  // namespace

TEST(PowerFigures, RestLoadAndTheirMoments) {
  const PowerFigures figures = powerFigures(session(), restLoadCool());
  EXPECT_EQ(figures.source, "power-management chip's rails");
  // The middle of the idle readings 5.06, 5.08 and 5.10.
  EXPECT_EQ(figures.inputVoltsIdle, 5.08);
  EXPECT_EQ(figures.inputVoltsMin, 4.86);
  EXPECT_EQ(figures.inputVoltsMinAt, 30);
  EXPECT_TRUE(figures.inputReadInLoad);
  // The load's watts are 8.0, 9.4 and 8.7, with 8.7 in the middle. The empty reading at 50 is
  // skipped, not counted as zero.
  EXPECT_EQ(figures.wattsMedian, 8.7);
  EXPECT_EQ(figures.wattsPeak, 9.4);
  EXPECT_EQ(figures.wattsPeakAt, 30);
  // Taken at 110, in the cool-down: core volts are not limited to the load as the watts are.
  EXPECT_EQ(figures.coreVoltsMin, 0.70);
  EXPECT_EQ(figures.coreVoltsMax, 0.90);
  ASSERT_EQ(figures.fans.size(), 2u);
  EXPECT_EQ(figures.fans[0].name, "pwmfan fan1");
  // Two speeds fall in the load, 3000 and 3200, so the median is their mean. The 2000 at rest and
  // the 5000 in the cool-down stay out.
  EXPECT_EQ(figures.fans[0].rpmMedian, 3100);
  EXPECT_EQ(figures.fans[0].rpmPeak, 3200);
  EXPECT_EQ(figures.fans[1].name, "nct6798 CHA_FAN1");
  // An unmeasured fan keeps its place and name, with no figures.
  EXPECT_FALSE(figures.fans[1].rpmMedian || figures.fans[1].rpmPeak);
}

TEST(PowerFigures, NoneWhereNotMeasured) {
  Phases loadOnly = restLoadCool();
  loadOnly.idleStart.reset();
  loadOnly.idleEnd.reset();
  const PowerFigures noIdle = powerFigures(session(), loadOnly);
  EXPECT_FALSE(noIdle.inputVoltsIdle) << "no idle phase, no figure at rest";
  EXPECT_EQ(noIdle.inputVoltsMin, 4.86);

  Phases never = restLoadCool();
  // The record still has readings at 20 s and later, but none may count for a load that did not
  // begin.
  never.loadBegan = false;
  never.loadEnd = never.loadStart;
  const PowerFigures noLoad = powerFigures(session(), never);
  EXPECT_EQ(noLoad.inputVoltsIdle, 5.08);
  EXPECT_FALSE(noLoad.inputVoltsMin || noLoad.wattsMedian || noLoad.wattsPeak || noLoad.inputReadInLoad);

  SessionRecord blank;
  blank.fanNames = {"pwmfan fan1"};
  // A reading inside the load that holds nothing: its presence alone must not set inputReadInLoad.
  blank.power = {at(20, std::nullopt, std::nullopt, std::nullopt, {std::nullopt})};
  const PowerFigures none = powerFigures(blank, restLoadCool());
  EXPECT_TRUE(none.source.empty());
  EXPECT_FALSE(none.inputVoltsIdle || none.inputVoltsMin || none.inputVoltsMinAt || none.wattsMedian ||
               none.wattsPeak || none.wattsPeakAt || none.coreVoltsMin || none.coreVoltsMax || none.inputReadInLoad);
  // The list of fans comes from the names, so it is there even without a speed.
  ASSERT_EQ(none.fans.size(), 1u);
  EXPECT_FALSE(none.fans[0].rpmPeak);
}

// The time below a limit: each reading below stands for the time to the next input
// reading, an interval where a gap follows, the load's end at most; the sag is rest
// minus lowest. None without a limit, or without an input read in the load.
TEST(PowerFigures, SagAndTimeBelowTheLimit) {
  SessionRecord record;
  record.power = {at(5, 5.08, std::nullopt), at(20, 4.7, std::nullopt),
                  // A reading without the input is skipped: 4.7 stands to the next one read.
                  at(22, std::nullopt, 8.0), at(24, 4.75, std::nullopt), at(26, 4.9, std::nullopt),
                  // A gap after it: one interval.
                  at(40, 4.6, std::nullopt), at(80, 5.0, std::nullopt),
                  // The load's end cuts the last.
                  at(99, 4.7, std::nullopt),
                  // After the load: not counted.
                  at(105, 4.0, std::nullopt)};
  const PowerFigures figures = powerFigures(record, restLoadCool(), 4.8, 2);
  EXPECT_EQ(figures.inputVoltsSag, 0.48);
  EXPECT_EQ(figures.limit, 4.8);
  EXPECT_EQ(figures.secondsBelowLimit, 4 + 2 + 2 + 1);
  EXPECT_EQ(figures.belowLimitFrom, 20);
  const PowerFigures never = powerFigures(record, restLoadCool(), 4.5, 2);
  EXPECT_EQ(never.secondsBelowLimit, 0);
  EXPECT_FALSE(never.belowLimitFrom);
  const PowerFigures noLimit = powerFigures(record, restLoadCool());
  EXPECT_FALSE(noLimit.limit || noLimit.secondsBelowLimit || noLimit.belowLimitFrom);
  SessionRecord unread;
  unread.power = {at(20, std::nullopt, 8.0)};
  const PowerFigures none = powerFigures(unread, restLoadCool(), 4.8, 2);
  EXPECT_FALSE(none.secondsBelowLimit || none.belowLimitFrom || none.inputVoltsSag);
}
