/*
 * Measures how a session ran from its samples, its phase boundaries and its copies' passes,
 * keeping no state between calls. The passes are laid end to end on the session's axis; stageSpans
 * merges them into stages, and the speeds held are read from each stage's two ends. coolingFigures
 * walks the samples once for rest, peak and steady values, then again for the clock share and the
 * cool-down, since both need a figure the first walk yields. Moments are classed by phaseAt and
 * told on a clock that starts with the load, or with the session when no load began.
 */
#include "judge/cooling.h"

#include "judge/throttle.h"
#include "programs/result_text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace boardsuite {

namespace {

struct TimedPass {
  double from = 0;
  double to = 0;
  double speed = 0;
};

// A copy's passes follow each other from its start, each as long as it says.
std::vector<TimedPass> timedPasses(const CopyVerdict& copy) {
  std::vector<TimedPass> passes;
  // A negative start means the copy has no place on the axis; with no passes it adds nothing to a
  // stage's span or speeds.
  if (copy.startedAt < 0) return passes;
  double at = copy.startedAt;
  for (const Pass& pass : copy.passList) {
    passes.push_back({at, at + pass.seconds, pass.speed});
    at += pass.seconds;
  }
  return passes;
}

// Looks at the load's two bounds alone, both included, where phaseAt tests the idle phase and
// loadBegan first.
bool inLoad(const Phases& phases, double at) { return at >= phases.loadStart && at <= phases.loadEnd; }

std::vector<SpeedHeld> speedsHeld(const std::vector<CopyVerdict>& copies) {
  std::vector<SpeedHeld> held;
  for (const StageSpan& span : stageSpans(copies, true)) {
    std::vector<double> first, last;
    bool differ = false;
    for (const CopyVerdict& copy : copies) {
      if (copy.group() != span.stage) continue;
      differ = differ || copy.passesDiffer;
      // Each copy's first and last pass count whatever their length.
      for (const TimedPass& pass : timedPasses(copy)) {
        // A pass counts by touching the window. In a stage from 0 to 300, passes that start before
        // 60 are first and those that end after 240 are last. One long pass can be both, so a
        // stage of a single pass holds a share of 1.
        if (pass.from < span.from + kSpeedWindowSeconds) first.push_back(pass.speed);
        if (pass.to > span.to - kSpeedWindowSeconds) last.push_back(pass.speed);
      }
    }
    const auto before = median(first);
    const auto after = median(last);
    SpeedHeld stage{span.stage, std::nullopt, differ};
    // A last test against a first one is two kinds of work, not a speed kept or lost.
    if (before && after && *before > 0 && !differ) stage.share = *after / *before;
    // Kept even without a share, so the stage is still listed and passesDiffer can say why.
    held.push_back(stage);
  }
  return held;
}

}  // namespace

std::optional<double> median(std::vector<double> values) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // An even count takes the mean of the middle two: 1, 2, 3, 10 gives 2.5.
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Phase phaseAt(const Phases& phases, double at) {
  // Idle goes first and leaves out its end, while the load includes both of its ends: with idle
  // from 0 to 60 and the load from 60 to 540, 60 is load and 540 is load, not cooldown.
  if (phases.idleStart && phases.idleEnd && at >= *phases.idleStart && at < *phases.idleEnd) return Phase::idle;
  if (at < phases.loadStart) return Phase::before;
  // Must come before the loadEnd test, or a session without a load could still report a moment of
  // load.
  if (!phases.loadBegan) return Phase::after;
  if (at <= phases.loadEnd) return Phase::load;
  if (phases.cooldownEnd && at <= *phases.cooldownEnd) return Phase::cooldown;
  return Phase::after;
}

double onTheClock(const Phases& phases, double at) { return phases.loadBegan ? at - phases.loadStart : at; }

std::string momentText(const Phases& phases, double at, bool named) {
  const double on = onTheClock(phases, at);
  // As the minutes round: half a second before the load is its start.
  if (std::lround(on) < 0) return minutesText(-on) + " before the load";
  if (!named) return minutesText(on);
  return minutesText(on) + (phases.loadBegan ? " into the load" : " into the session");
}

const char* clockOrigin(const Phases& phases) { return phases.loadBegan ? "the load's start" : "the session's start"; }

const char* phaseName(Phase phase) {
  switch (phase) {
    case Phase::idle: return "idle";
    case Phase::load: return "load";
    case Phase::cooldown: return "cooldown";
    case Phase::before: return "before";
    case Phase::after: return "after";
  }
  // Reached only by a value outside the enum. With no default case, a compiler can warn when a new
  // phase has no name here.
  return "";
}

Phases loadOnlyPhases(const std::vector<CopyVerdict>& copies, double sessionSeconds) {
  Phases phases;
  double start = std::numeric_limits<double>::infinity();
  for (const CopyVerdict& copy : copies)
    if (copy.startedAt >= 0) start = std::min(start, copy.startedAt);
  // Still infinite when no copy has a start, and the load then counts from 0.
  phases.loadStart = std::isfinite(start) ? start : 0;
  phases.loadEnd = std::max(phases.loadStart, sessionSeconds);
  return phases;
}

std::vector<StageSpan> stageSpans(const std::vector<CopyVerdict>& copies, bool byGroup) {
  std::vector<StageSpan> spans;
  for (const CopyVerdict& copy : copies) {
    const std::vector<TimedPass> passes = timedPasses(copy);
    if (passes.empty()) continue;
    const std::string name = byGroup ? copy.group() : copy.stage;
    auto span = std::find_if(spans.begin(), spans.end(), [&](const StageSpan& s) { return s.stage == name; });
    if (span == spans.end()) {
      spans.push_back({name, passes.front().from, passes.back().to});
      continue;
    }
    // Copies of one name may overlap: 0 to 100 and 5 to 120 become one span of 0 to 120. Spans
    // stay in the order their names first appear among the copies.
    span->from = std::min(span->from, passes.front().from);
    span->to = std::max(span->to, passes.back().to);
  }
  return spans;
}

CoolingFigures coolingFigures(const std::vector<TimelineSample>& samples, const Phases& phases,
                              const std::vector<CopyVerdict>& copies, int boardMaxMHz,
                              const std::string& boardMaxFrom) {
  CoolingFigures figures;
  // Measured but never loaded: the temperature at rest and its peak, no load's figures.
  if (!phases.loadBegan) {
    // The peak is taken from all samples here, and peakAtSeconds stays empty because there is no
    // load's start to count from.
    std::vector<double> rest;
    for (const TimelineSample& sample : samples) {
      figures.clockMeasured = figures.clockMeasured || sample.armMHz > 0;
      figures.throttlingMeasured = figures.throttlingMeasured || sample.throttle.has_value();
      if (!sample.celsius) continue;
      figures.temperatureMeasured = true;
      if (phaseAt(phases, sample.at) == Phase::idle) rest.push_back(*sample.celsius);
      if (!figures.peakC || *sample.celsius > *figures.peakC) figures.peakC = sample.celsius;
    }
    figures.idleC = median(rest);
    return figures;
  }
  // An idle phase without length counts as none, so the load's first seconds stand in for it.
  const bool idlePhase = phases.idleStart && phases.idleEnd && *phases.idleEnd > *phases.idleStart;
  // At rest: the idle phase; else what came before the load and its first seconds.
  auto atRest = [&](const TimelineSample& sample) {
    if (idlePhase) return phaseAt(phases, sample.at) == Phase::idle;
    return sample.at <= phases.loadStart + kIdleStandInSeconds;
  };
  std::vector<double> rest, steady;
  const TimelineSample* firstLoad = nullptr;
  int fullClock = 0;
  // The samples must be in time order: firstLoad, firstThrottleSeconds and the cool-down search
  // below each take the first match they meet.
  for (const TimelineSample& sample : samples) {
    const bool load = inLoad(phases, sample.at);
    if (load && firstLoad == nullptr) firstLoad = &sample;
    if (sample.armMHz > 0) figures.clockMeasured = true;
    if (sample.throttle) figures.throttlingMeasured = true;
    if (atRest(sample)) {
      if (sample.celsius) rest.push_back(*sample.celsius);
      // An unmeasured clock is 0 and so never raises the maximum; fullClock stays 0 when no sample
      // at rest had one.
      fullClock = std::max(fullClock, sample.armMHz);
    }
    if (sample.celsius) {
      figures.temperatureMeasured = true;
      // The load's peak: a warm start before it is no moment of the load's.
      if (load && (!figures.peakC || *sample.celsius > *figures.peakC)) {
        figures.peakC = sample.celsius;
        figures.peakAtSeconds = sample.at - phases.loadStart;
      }
      // For a load from 0 to 480 these are the samples from 420 on; a load shorter than
      // kSteadySeconds is taken whole.
      if (load && sample.at >= phases.loadEnd - kSteadySeconds) steady.push_back(*sample.celsius);
    }
    if (!figures.firstThrottleSeconds && sample.throttle && throttledNow(*sample.throttle))
      figures.firstThrottleSeconds = sample.at - phases.loadStart;
  }
  // A monitor interval longer than the stand-in's seconds: the load's first sample.
  if (!idlePhase && firstLoad != nullptr) {
    // Temperature and clock are filled in separately, as a sample at rest may have held one
    // without the other.
    if (rest.empty() && firstLoad->celsius) rest.push_back(*firstLoad->celsius);
    if (fullClock == 0) fullClock = firstLoad->armMHz;
  }
  figures.idleC = median(rest);
  figures.steadyC = median(steady);
  // Never warmer under load than at rest: a flat line has no moment of its peak.
  if (figures.peakC && !rest.empty() && *figures.peakC <= *std::max_element(rest.begin(), rest.end())) {
    figures.peakFlat = true;
    figures.peakAtSeconds.reset();
  }

  figures.fullClockFrom = kFullClockSeen;
  // The board's own figure replaces the clock seen at rest, even a higher one.
  if (boardMaxMHz > 0) fullClock = boardMaxMHz, figures.fullClockFrom = boardMaxFrom;
  if (fullClock > 0) {
    figures.fullClockMHz = fullClock;
    int full = 0, measured = 0;
    for (const TimelineSample& sample : samples) {
      // A sample without a clock is left out of both counts, so it neither lowers nor raises the
      // share.
      if (!inLoad(phases, sample.at) || sample.armMHz <= 0) continue;
      ++measured;
      // With a full clock of 2400 MHz, 2380 counts as full and 2370 does not.
      full += sample.armMHz >= fullClock * (1 - kFullClockWithin) ? 1 : 0;
    }
    if (measured > 0) figures.fullClockShare = static_cast<double>(full) / measured;
  }

  if (phases.cooldownEnd && figures.idleC) {
    for (const TimelineSample& sample : samples) {
      if (phaseAt(phases, sample.at) != Phase::cooldown || sample.at <= phases.loadEnd || !sample.celsius) continue;
      // The first reading near enough ends the search, whatever follows it. With 45 C at rest, a
      // load that ended at 540 and a first reading of 50 C or less at 660, the board took 120
      // seconds.
      if (*sample.celsius <= *figures.idleC + kCooledWithinC) {
        figures.cooldownSeconds = sample.at - phases.loadEnd;
        break;
      }
    }
  }
  figures.speedHeld = speedsHeld(copies);
  return figures;
}

}  // namespace boardsuite
