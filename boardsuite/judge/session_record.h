// What a session measured, as plain data: how each copy and the monitor ended and what
// they appended to their results files, the phases and stages on the session's axis, the
// firmware's throttling answers. The runner fills it in; judging and the reports read it.
#pragma once

#include "judge/card_record.h"
#include "kernel_log.h"
#include "programs/programs.h"

#include <cmath>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace boardsuite {

// How one started program ended, and what it appended to its results file.
struct CopyRecord {
  ProgramRun run;
  std::string stage;
  bool started = false;
  std::string startProblem;     // why it could not be started
  double startedAt = -1;        // session seconds when its banner was written
  double endedAt = -1;          // session seconds when it was seen to have ended
  std::optional<int> status;    // exit status (128 + signal); none if it never ran
  int signal = 0;
  bool stoppedHere = false;     // the front-end stopped it (the monitor, or on Ctrl-C)
  std::string stoppedBy = "the interruption";  // why, in words
  // Stopped at its stage's length (mix), as planned: complete up to its last whole pass.
  bool stoppedAtLength = false;
  std::optional<std::string> text;  // what this run appended; none when unreadable
  std::string console;          // its console, where its reader needs it
  std::string complaints;       // its standard error
};

struct ThrottleReading {
  double at = 0;  // session seconds
  std::optional<unsigned> bits;
};

// The supply and power readings the sampler took at one interval; each none where the
// board gave no such reading then.
struct PowerReading {
  double at = 0;  // session seconds
  std::optional<double> inputVolts;   // the 5 V input (EXT5V_V)
  std::optional<double> boardWatts;   // the board's power, from powerSource
  std::optional<double> coreVolts;    // measure_volts core
  std::vector<std::optional<double>> fanRpm;  // in the order of SessionRecord::fanNames
};

// Each reading kept to the decimals its source gives (the firmware's millivolts and its
// measure_volts' four places, power to ten milliwatts): past them, a sum of the rails'
// products or RAPL's joules over a wait is arithmetic's noise, not the board's.
inline constexpr int kInputVoltsDecimals = 3, kWattsDecimals = 2, kCoreVoltsDecimals = 4;
inline std::optional<double> readingRounded(const std::optional<double>& value, int decimals) {
  if (!value || !std::isfinite(*value)) return value;
  const double scale = std::pow(10.0, decimals);
  return std::round(*value * scale) / scale;
}

// One stage's time on the session's axis, from its first launch to its last copy's end.
struct StageTime {
  std::string name;
  double from = 0;
  double to = 0;
  // Where every copy was meant to run for one length (mix), that length in seconds; 0
  // where each runs its own.
  double lengthAsked = 0;
};

// Where a card check stood at a moment of the session, as its progress lines said: for
// samples.csv's card columns.
struct CardMoment {
  double at = 0;        // session seconds when the watch read it
  std::string phase;    // "speeds", "fill write", "fill read", "done"
  std::uint64_t bytes = 0, of = 0;
  double mbPerSecond = 0;
};

struct SessionRecord {
  std::time_t startedWall = 0;
  double seconds = 0;
  bool interrupted = false;
  int interruptedBy = 0;  // SIGINT or SIGTERM
  double interruptedAt = -1;
  std::string interruptedIn;  // "idle phase", "stage memory (1 of 2)", "cool-down"
  // The phases on the session's axis: idle (when asked), the load, the cool-down (when
  // asked and reached). A load of negative length: the load never began.
  std::optional<double> idleStart;
  std::optional<double> idleEnd;
  double loadStart = -1;
  double loadEnd = -1;
  std::optional<double> cooldownEnd;
  // False when the temperature limit was reached (or a stop came) in the idle phase: no
  // copy started.
  bool loadBegan = true;
  std::vector<StageTime> stages;
  int stagesPlanned = 0;
  // The first sample at or above --max-temp, which stopped the load.
  std::optional<double> limitAt;
  std::optional<double> limitCelsius;
  std::vector<CopyRecord> copies;
  CopyRecord monitor;
  // Its runs started again, in order, each where the one before had ended before the
  // session did; each run's samples count from its own start.
  std::vector<CopyRecord> monitorRestarts;
  std::vector<ThrottleReading> throttle;
  std::vector<PowerReading> power;
  // Every hwmon fan found at the start ("pwmfan fan1"), and what the board's power is
  // read from: the power-management chip's rails, RAPL's package counter; empty where
  // the board gives none.
  std::vector<std::string> fanNames;
  std::string powerSource;
  // The sensor the temperature comes from where the stand-in reads the CPU's own
  // ("k10temp Tctl"); empty for the board's firmware or a thermal zone.
  std::string temperatureSensor;
  // Why the input volts were not read, in the tool's words ("the firmware tool ... said
  // ..."), where the tool refused or failed the question; empty where it never was asked.
  std::string inputVoltsProblem;
  std::string firmwareTool;
  // The firmware tool's first answer without the flags, where it said something or
  // failed ("VCHI initialization failed", 255).
  std::string firmwareSaid;
  int firmwareStatus = 0;
  // The board's own full clock: the firmware's (get_config arm_freq), cpufreq's
  // (cpuinfo_max_freq); 0 where not said.
  int armFreqMHz = 0;
  int cpufreqMaxMHz = 0;
  // What the front-end itself cost: its own processor time, and that of the firmware
  // tool the sampler ran (the programs it started are not counted).
  double frontendCpuSeconds = 0;
  double samplerCpuSeconds = 0;
  // What the kernel's log said during the session, or why it was not read.
  kernel_log::Seen kernel;
  // The card check, read back from its results file, where the session ran one.
  std::optional<CardRecord> card;
  std::vector<CardMoment> cardMoments;
};

}  // namespace boardsuite
