// What a session measured, as plain data: how each copy and the monitor ended and what
// they appended to their results files, the phases and stages on the session's axis, the
// firmware's throttling answers. The runner fills it in; judging and the reports read it.
#pragma once

#include "programs/programs.h"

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
  std::optional<int> status;    // exit status (128 + signal); none if it never ran
  int signal = 0;
  bool stoppedHere = false;     // the front-end stopped it (the monitor, or on Ctrl-C)
  std::string stoppedBy = "the interruption";  // why, in words
  std::optional<std::string> text;  // what this run appended; none when unreadable
  std::string console;          // its console, where its reader needs it
  std::string complaints;       // its standard error
};

struct ThrottleReading {
  double at = 0;  // session seconds
  std::optional<unsigned> bits;
};

// One stage's time on the session's axis, from its first launch to its last copy's end.
struct StageTime {
  std::string name;
  double from = 0;
  double to = 0;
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
  std::vector<ThrottleReading> throttle;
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
};

}  // namespace boardsuite
