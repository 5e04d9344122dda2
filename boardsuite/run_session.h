// One whole-board session: the monitor first, then each stage's copies one after another
// (each once the one before has written its banner, so no two list the boot settings at
// the same moment), a sampler asking the firmware for get_throttled at the monitor's
// interval on a thread of its own, and, at the end or on Ctrl-C / SIGTERM, every child
// stopped and waited for.
#pragma once

#include "session_plan.h"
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
  std::optional<std::string> text;  // what this run appended; none when unreadable
  std::string console;          // its console, where its reader needs it
  std::string complaints;       // its standard error
};

struct ThrottleReading {
  double at = 0;  // session seconds
  std::optional<unsigned> bits;
};

struct SessionRecord {
  std::time_t startedWall = 0;
  double seconds = 0;
  bool interrupted = false;
  int interruptedBy = 0;  // SIGINT or SIGTERM
  std::vector<CopyRecord> copies;
  CopyRecord monitor;
  std::vector<ThrottleReading> throttle;
  std::string firmwareTool;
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

// Where the programs lie: beside the running front-end (one named with its folder, as
// the tests' stand-ins are, where it says).
std::string programPath(const std::string& program);

// Runs the plan; firmwareTool is for tests (empty: the tool the monitor would choose), and
// toolTimeLimit the seconds each of the sampler's questions to it is given.
SessionRecord runSession(const SessionPlan& plan, const std::string& firmwareTool = "",
                         double toolTimeLimit = shell::kTimeLimitSeconds);

}  // namespace boardsuite
