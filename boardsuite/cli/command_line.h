// The front-end's command line: subcommands with GNU-style long options and a --help of
// their own. A bad value is said clearly and nothing is started.
#pragma once

#include "programs/request.h"
#include "session/session_plan.h"

#include <optional>

namespace boardsuite {

struct CommandLine {
  std::optional<Request> request;  // none: nothing to run (help shown, or a bad option)
  int status = 0;                  // the exit status when there is nothing to run
};

CommandLine readCommandLine(int argc, const char* const* argv);

// What --min-input-volts may ask of a 5 V board's input.
inline constexpr double kLeastInputVolts = 3.0;
inline constexpr double kMostInputVolts = 6.0;

// The fewest samples a load is measured by: fewer give no figure worth a verdict.
inline constexpr int kLeastLoadSamples = 3;
// Whether the plan's --interval leaves its load at least that many samples; said where not.
bool intervalFits(const SessionPlan& plan);

}  // namespace boardsuite
