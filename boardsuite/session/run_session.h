// session/: running one. The plan, the runner (its phases, the stages and copies), the
// children, the throttling sampler, the stop, the watch with the live status and the live
// outputs. It fills in the record judge/ reads.
//
// One whole-board session: the monitor first, then each stage's copies one after another
// (each once the one before has written its banner, so no two list the boot settings at
// the same moment), a sampler asking the firmware for get_throttled at the monitor's
// interval on a thread of its own, and, at the end or on Ctrl-C / SIGTERM, every child
// stopped and waited for.
#pragma once

#include "judge/session_record.h"
#include "session/session_plan.h"
#include "session/stopping.h"
#include "shell_command.h"

#include <string>

namespace boardsuite {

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
