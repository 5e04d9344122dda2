// One whole-board session: the monitor first, then each stage's copies one after another
// (each once the one before has written its banner, so no two list the boot settings at
// the same moment), a sampler asking the firmware for get_throttled at the monitor's
// interval on a thread of its own, and, at the end or on Ctrl-C / SIGTERM, every child
// stopped and waited for.
#pragma once

#include "session/session_plan.h"
#include "shell_command.h"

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

// Ctrl-C and SIGTERM from here on set a flag the session looks at (instead of ending the
// process at once), and wake its waits.
void catchEndingSignals();
bool endingSignalCame();
// The signal that came (SIGINT or SIGTERM), 0 when none.
int endingSignal();

// cpufreq's full clock of the first processor in MHz (root: where /sys is, for tests); 0
// where it does not say it.
int cpufreqMaxMHz(const std::string& root = "");

// Where the programs lie: beside the running front-end (one named with its folder, as
// the tests' stand-ins are, where it says).
std::string programPath(const std::string& program);

class StatusConsole;
class LiveOutputs;

// Runs the plan; firmwareTool is for tests (empty: the tool the monitor would choose), and
// toolTimeLimit the seconds each of the sampler's questions to it is given. The console,
// where given, shows the status as it goes; the outputs, where given, have the metrics and
// each sample as they come (the final metrics are the caller's, from the report).
SessionRecord runSession(const SessionPlan& plan, const std::string& firmwareTool = "",
                         double toolTimeLimit = shell::kTimeLimitSeconds, StatusConsole* console = nullptr,
                         LiveOutputs* outputs = nullptr);

}  // namespace boardsuite
