/*
 * Turns a script into a finished SessionReport without running anything. The stages are first laid
 * out in time, then a heat model steps through the whole session and leaves a table of
 * temperature, clock and throttle bits. The samples, the power readings and the pass speeds are
 * all read from that one table, so they agree with each other. The summary, cooling and power
 * figures are worked out last, because they need the filled report. Nothing is random or taken
 * from the real clock, so the same script gives the same report.
 */
#include "scripted_session.h"

#include "judge/throttle.h"

#include <algorithm>
#include <cmath>
#include <csignal>

namespace boardsuite::scripted {

namespace {

constexpr double kStep = 0.5;  // of the heat model, in seconds
constexpr std::time_t kStartedWall = 1797925811;  // 2026-12-22T07:50:11Z

// The same small wobble on every run: a hash of the two numbers, -1 to 1.
double wobble(int a, int b) {
  unsigned h = static_cast<unsigned>(a) * 2654435761u ^ static_cast<unsigned>(b) * 40503u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  // The remainder runs from 0 to 2000, so 500 gives -0.5 and 2000 gives 1.
  return static_cast<double>(h % 2001) / 1000.0 - 1.0;
}

// The state at one step of the heat model. The bits in now are the current ones only; those that
// stay set since boot are added when the samples are taken.
struct Moment {
  double celsius = 0;
  int mhz = kFullMHz;
  unsigned now = 0;
};

// A stage's place in the session, from inclusive and to exclusive. It points into the script's own
// stage list, which must outlive it.
struct StagePlan {
  const StageScript* script;
  double from = 0;
  double to = 0;
};

std::string resultsFile(const std::string& stage, int log) {
  if (stage == "memory") return "logInt" + std::to_string(log) + ".txt";
  if (stage == "loops") return "LoopsLog" + std::to_string(log) + ".txt";
  if (stage == "storage") return "IOlog" + std::to_string(log) + ".txt";
  if (stage == "graphics") return "Vistamark.txt";
  return "log" + std::to_string(log) + ".txt";
}

// How much of the board a stage heats: the processor stages by their share of four cores.
double heatOf(const StageScript& stage) {
  // One copy gives 0.25 and four give 1; sixteen give 1 as well, since they share the same four
  // cores.
  if (stage.stage == "storage") return 0.25;
  if (stage.stage == "graphics") return 0.45;
  return std::min(1.0, stage.copies / 4.0);
}

void fillSettings(Request& request, const SessionScript& script) {
  for (const StageScript& stage : script.stages) {
    // Whole minutes, at least 1: 90 s rounds to 2, and 15 s would round to 0 but is recorded as 1.
    const int minutes = std::max(1, static_cast<int>(std::lround(stage.seconds / 60)));
    if (stage.stage == "burnin") request.burnin.copies = stage.copies, request.burnin.minutes = minutes;
    // The memory setting is the length of one pass, not of the whole stage.
    if (stage.stage == "memory") request.memory.copies = stage.copies, request.memory.seconds = static_cast<int>(stage.passSeconds);
    if (stage.stage == "loops") request.loops.copies = stage.copies;
    if (stage.stage == "storage") request.storage.copies = stage.copies, request.storage.minutes = minutes;
    if (stage.stage == "graphics") request.graphics.minutes = minutes;
  }
}

}  // namespace

SessionReport scriptedReport(const SessionScript& script) {
  SessionReport report;
  report.request.command = script.command;
  report.request.label = script.label;
  report.request.interval = script.interval;
  report.request.idleSeconds = static_cast<int>(script.idleSeconds);
  report.request.cooldownSeconds = static_cast<int>(script.cooldownSeconds);
  fillSettings(report.request, script);
  report.board = {"Raspberry Pi 3 Model B Plus Rev 1.3", "6.1.21-v7+", "armv7l", "rack-07", 4};
  report.record.startedWall = kStartedWall;

  // The stages one after another, a second apart, after the idle phase.
  std::vector<StagePlan> stages;
  // Without an idle phase the load starts at 0.5 s, so the sample at 0 still shows the board at
  // rest.
  double at = script.idleSeconds > 0 ? script.idleSeconds : 0.5;
  for (const StageScript& stage : script.stages) {
    stages.push_back({&stage, at, at + stage.seconds});
    // In the script named all, burnin runs from 60 to 300 s and memory from 301 to 421 s; in the
    // second between them the board gets no heat.
    at += stage.seconds + 1;
  }
  const double loadStart = stages.empty() ? at : stages.front().from;
  double loadEnd = stages.empty() ? at : stages.back().to;
  const bool stopped = script.stopAt >= 0;
  double end = loadEnd + script.cooldownSeconds;
  // Both ends are cut at the interruption. heatAt reads loadEnd by reference, so the heating stops
  // there too.
  if (stopped) end = std::min(end, script.stopAt), loadEnd = std::min(loadEnd, script.stopAt);

  auto heatAt = [&](double t) {
    for (const StagePlan& stage : stages)
      if (t >= stage.from && t < std::min(stage.to, loadEnd)) return heatOf(*stage.script);
    return 0.0;
  };
  // The board, step by step: the firmware lowers the clock at its soft limit and
  // throttles at its hot point, each with 2 degrees of hysteresis.
  std::vector<Moment> moments;
  Moment state{script.board.ambientC, kFullMHz, 0};
  for (double t = 0; t <= end + script.interval; t += kStep) {
    const double heat = heatAt(t);
    // The hot point is tested first and sets both bits. A throttled board stays at 900 MHz until
    // it is down to 78 degrees, then falls into the soft limit's branch through the 0x8 bit, and
    // gets its full clock back only at 58.
    if (state.celsius >= kThrottleC || (state.now & 0x4u && state.celsius > kThrottleC - 2))
      state.now = 0x4u | 0x8u, state.mhz = kThrottledMHz;
    else if (state.celsius >= kSoftLimitC || (state.now & 0x8u && state.celsius > kSoftLimitC - 2))
      state.now = 0x8u, state.mhz = kSoftLimitMHz;
    else
      state.now = 0, state.mhz = kFullMHz;
    // The temperature the board would settle at. A lower clock heats less: with 42 at rest and a
    // rise of 45, full load aims at 87 degrees at 1400 MHz but about 71 at 900 MHz.
    const double target = script.board.ambientC + script.board.loadRiseC * heat * state.mhz / kFullMHz;
    // Stored before the temperature moves on, so entry k is the board at k * kStep seconds.
    moments.push_back(state);
    // Each step closes kStep / tauSeconds of the gap to the target, so tauSeconds must stay well
    // above kStep or the temperature overshoots.
    state.celsius += (target - state.celsius) * kStep / script.board.tauSeconds;
  }
  // The step that holds at t, so 15.3 s reads entry 30. Times past the table get its last entry; t
  // must not be negative.
  auto momentAt = [&](double t) { return moments[std::min(moments.size() - 1, static_cast<std::size_t>(t / kStep))]; };
  const PowerScript& power = script.power;
  for (int i = 0; i < power.fans; ++i) report.record.fanNames.push_back("pwmfan fan" + std::to_string(i + 1));
  if (power.boardWatts) report.record.powerSource = "power-management chip's rails";

  unsigned sinceBoot = 0;
  // Times are multiplied out rather than added up. The interval must be positive, or the loop
  // would not advance.
  for (int n = 0; n * script.interval <= end; ++n) {
    const double t = n * script.interval;
    const Moment m = momentAt(t);
    // Bits seen once stay set in the upper half for the rest of the session, even after the board
    // has cooled.
    sinceBoot |= m.now << kSinceBootShift;
    const unsigned bits = m.now | sinceBoot;
    TimelineSample sample{t, std::nullopt, m.mhz, m.mhz, std::nullopt};
    if (script.board.temperatureMeasured)
      sample.celsius = std::round((m.celsius + 0.3 * wobble(n, 7)) * 10) / 10;
    // An unmeasured clock is recorded as 0, but the pass speeds below still follow the model's
    // clock.
    if (!script.board.clockMeasured) sample.armMHz = sample.scalingMHz = 0;
    if (script.board.throttlingAnswered) {
      sample.throttle = bits;
      report.record.throttle.push_back({t + 0.05, bits});
    } else {
      report.record.throttle.push_back({t + 0.05, std::nullopt});
    }
    report.samples.push_back(sample);
    // Without any power or fan source there is no reading at all; the sample is already stored by
    // then.
    if (!power.inputVolts && !power.boardWatts && power.fans == 0) continue;
    // The draw follows the clock as well as the load, so a throttled board takes less power and
    // sags less.
    const double heat = heatAt(t) * m.mhz / kFullMHz;
    PowerReading reading{t + 0.05, std::nullopt, std::nullopt, std::nullopt, {}};
    if (power.inputVolts)
      reading.inputVolts = std::round((power.restVolts - power.sagVolts * heat + 0.004 * wobble(n, 3)) * 1000) / 1000;
    if (power.boardWatts)
      reading.boardWatts = std::round((power.restWatts + power.loadWatts * heat + 0.1 * wobble(n, 5)) * 100) / 100;
    // The first fan stands still up to 45 degrees, turns at 3000 rpm at 65 and is capped at 5000;
    // the second runs at half its speed.
    for (int i = 0; i < power.fans; ++i)
      reading.fanRpm.push_back(std::round(std::clamp((m.celsius - 45) * 150, 0.0, 5000.0) / (i + 1)));
    report.record.power.push_back(reading);
  }

  for (const StagePlan& stage : stages) {
    const StageScript& s = *stage.script;
    for (int log = 1; log <= s.copies; ++log) {
      CopyVerdict copy;
      // Only a lone graphics copy goes without a number; a lone storage copy is still L1.
      copy.label = s.copies == 1 && s.stage == "graphics" ? s.program : s.program + " L" + std::to_string(log);
      copy.stage = s.stage;
      // As the programs' runs have it: burn-in and the reliability run repeat one piece of work.
      copy.passesDiffer = s.stage != "burnin" && s.stage != "graphics";
      copy.resultsFile = resultsFile(s.stage, log);
      copy.unit = s.unit;
      copy.startedAt = stage.from + 0.25 * (log - 1);
      copy.passesExpected = static_cast<int>(std::floor(s.seconds / s.passSeconds));
      double from = copy.startedAt;
      for (int pass = 0; pass < copy.passesExpected; ++pass) {
        const double to = from + s.passSeconds;
        // A pass the interruption cuts short is not recorded. Stopped at 260 s, a copy started at
        // 60 s with 15 s passes keeps 13 of its 32.
        if (stopped && to > script.stopAt) break;
        double clock = 0;
        int steps = 0;
        for (double t = from; t < to; t += kStep, ++steps) clock += momentAt(t).mhz;
        // The clock is averaged over the pass's steps, so a pass wholly at 1200 MHz runs at 600 of
        // 700, give or take 1%. passSeconds must be above 0, or there are no steps to divide by.
        const double speed = s.fullSpeed * clock / steps / kFullMHz * (1 + 0.01 * wobble(log, pass));
        copy.passList.push_back({s.passSeconds, std::round(speed * 10) / 10, true});
        from = to;
      }
      copy.passes = static_cast<int>(copy.passList.size());
      copy.speed = speedRange(copy.passList);
      // A copy that had made all its passes before the interruption is not marked as stopped.
      if (stopped && copy.passes < copy.passesExpected) {
        copy.problems.push_back("was stopped by the interruption after " + std::to_string(copy.passes) + " passes");
        copy.stopped = true;
      }
      report.verdict.copies.push_back(copy);
    }
  }
  report.record.seconds = end;
  report.record.interrupted = stopped;
  report.record.interruptedBy = stopped ? SIGINT : 0;
  report.verdict.interrupted = stopped;
  report.verdict.pass = !stopped;
  report.verdict.exitStatus = stopped ? kNotMade : kSound;

  summariseTimeline(report, report.record.throttle, script.interval);
  // The phases come from the planned times and must be set before the cooling and power figures,
  // which take them.
  report.phases.loadStart = loadStart;
  report.phases.loadEnd = loadEnd;
  if (script.idleSeconds > 0) report.phases.idleStart = 0, report.phases.idleEnd = loadStart;
  if (script.cooldownSeconds > 0 && !stopped) report.phases.cooldownEnd = end;
  // The board's firmware says its own full clock, as a Pi's does.
  report.record.armFreqMHz = kFullMHz;
  report.cooling = coolingFigures(report.samples, report.phases, report.verdict.copies, kFullMHz, kFromArmFreq);
  report.power = powerFigures(report.record, report.phases);
  return report;
}

// The script is reset first, so nothing of the caller's survives. An unknown name returns false
// and leaves the defaults with one burnin stage.
bool namedScript(const std::string& name, SessionScript& script) {
  script = SessionScript{};
  const StageScript burnin{"burnin", "emberfloat2", "MFLOPS", 4, 480, 15, 700};
  script.stages = {burnin};
  if (name == "heatsink") {
    script.label = "heatsink";
    script.board = {42, 45, 110, true, true, true};
  } else if (name == "fan") {
    // Full load settles at 36 + 21 = 57 degrees, below the soft limit, so the clock is never
    // lowered.
    script.label = "fan";
    script.board = {36, 21, 80, true, true, true};
  } else if (name == "copies1" || name == "copies4" || name == "copies16") {
    script.board = {42, 45, 110, true, true, true};
    // The number follows the six letters of copies. One copy settles near 53 degrees at full
    // clock, while 4 and 16 heat the board alike.
    script.stages[0].copies = std::stoi(name.substr(6));
    script.stages[0].seconds = 300;
  } else if (name == "all") {
    script.command = "all";
    script.board = {42, 45, 110, true, true, true};
    script.stages = {{"burnin", "emberfloat2", "MFLOPS", 4, 240, 15, 700},
                     {"memory", "intstress", "MB/s", 4, 120, 10, 2600},
                     {"loops", "livloops", "MFLOPS", 4, 150, 50, 180},
                     {"storage", "storestress", "MB/s", 1, 90, 15, 21},
                     {"graphics", "Vistamark", "FPS", 1, 60, 4, 38}};
  } else if (name == "unmeasured") {
    script.idleSeconds = 0;
    script.cooldownSeconds = 0;
    script.interval = 1;
    script.board = {40, 0, 60, false, false, false};
    script.stages[0].seconds = 60;
  } else if (name == "stopped") {
    script.board = {42, 45, 110, true, true, true};
    script.stopAt = 260;
  } else if (name == "pi5") {
    script.label = "pi5";
    // At full clock the target is 80 degrees, but from 60 the soft limit brings it down to 75, so
    // this board is slowed and never throttled.
    script.board = {45, 35, 90, true, true, true};
    script.power = {true, true, 1};
  } else {
    return false;
  }
  return true;
}

}  // namespace boardsuite::scripted
