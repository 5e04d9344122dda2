// How well the board kept cool, worked out from the session's samples and passes once it
// is over: the temperature at rest, at its peak and when steady, when throttling began,
// how much of the load ran at the full clock, how much speed each stage kept, and how
// long the board took to cool down again. Pure computation: the phases come in as
// their boundaries on the session's time axis, so a session of any shape is measured
// the same way.
#pragma once

#include "judge/timeline.h"
#include "judge/verdict.h"

#include <optional>
#include <string>
#include <vector>

namespace boardsuite {

// Session seconds. Without an idle phase, the first seconds of the load stand in for it.
struct Phases {
  std::optional<double> idleStart;
  std::optional<double> idleEnd;
  double loadStart = 0;
  double loadEnd = 0;
  std::optional<double> cooldownEnd;  // none: no cool-down phase
  bool loadBegan = true;  // false: the temperature limit (or a stop) came in the idle phase
};

enum class Phase { before, idle, load, cooldown, after };
Phase phaseAt(const Phases& phases, double at);
const char* phaseName(Phase phase);

// The one clock every moment a person reads is told on: the load's start is 0, so that a
// mix's loads, the cooling figures and compared sessions line up where the work began.
// A session stopped before its load has none: its moments count from its own start.
double onTheClock(const Phases& phases, double at);
// "1:02" on it; a moment before the load "0:15 before the load". named: the clock said
// after a moment on it too ("1:02 into the load").
std::string momentText(const Phases& phases, double at, bool named = false);
// The clock's name for a heading or a sentence's end: "the load's start", "the session's start".
const char* clockOrigin(const Phases& phases);

// The load from the first copy's start to the session's end: a session without idle
// or cool-down phases.
Phases loadOnlyPhases(const std::vector<CopyVerdict>& copies, double sessionSeconds);

// One stage's time on the session's axis, from its first copy's start to its last
// pass's end; byGroup: each speed group's (CopyVerdict::group), one per load of a mix.
struct StageSpan {
  std::string stage;
  double from = 0;
  double to = 0;
};
std::vector<StageSpan> stageSpans(const std::vector<CopyVerdict>& copies, bool byGroup = false);

struct SpeedHeld {
  std::string stage;
  std::optional<double> share;  // the last minute's median speed over the first minute's
  bool passesDiffer = false;    // not given: a copy's passes are different work
};

struct CoolingFigures {
  bool temperatureMeasured = false;
  bool clockMeasured = false;
  bool throttlingMeasured = false;
  std::optional<double> idleC;
  std::optional<double> peakC;
  std::optional<double> peakAtSeconds;  // from the load's start; none where flat
  bool peakFlat = false;  // the load's temperature never above the warmest reading at rest
  std::optional<double> steadyC;
  std::optional<double> firstThrottleSeconds;  // from the load's start; none when never
  std::optional<int> fullClockMHz;
  std::optional<double> fullClockShare;  // 0 to 1
  std::string fullClockFrom;             // the board's own figure's name, or kFullClockSeen
  std::vector<SpeedHeld> speedHeld;      // one per speed group (stage), in the order they ran
  std::optional<double> cooldownSeconds;  // from the load's end; none when not reached
};

inline constexpr double kIdleStandInSeconds = 10;  // of the load, without an idle phase
inline constexpr double kSteadySeconds = 60;       // the last stretch of the load
inline constexpr double kSpeedWindowSeconds = 60;  // each stage's first and last
inline constexpr double kCooledWithinC = 5;        // of idle_c
inline constexpr double kFullClockWithin = 0.01;   // of the full clock

// Where the board's own full clock is not known.
inline constexpr const char* kFullClockSeen = "seen at rest";
inline constexpr const char* kFromArmFreq = "arm_freq";
inline constexpr const char* kFromCpufreq = "cpuinfo_max_freq";

// boardMaxMHz: the board's own full clock (0: unknown, the highest seen at rest counts),
// boardMaxFrom its source's name.
CoolingFigures coolingFigures(const std::vector<TimelineSample>& samples, const Phases& phases,
                              const std::vector<CopyVerdict>& copies, int boardMaxMHz = 0,
                              const std::string& boardMaxFrom = "");

// The median of the values (none for none).
std::optional<double> median(std::vector<double> values);

}  // namespace boardsuite
