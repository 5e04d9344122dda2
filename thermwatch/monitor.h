// The monitor's run: heading, boot settings, passes + 1 samples, end line.
#pragma once

#include "sampling.h"

namespace thermwatch {

// Runs the monitor with the given command line; returns the exit status: 0, or
// results::kWriteFailed when the results file could not be written.
int runMonitor(int argc, const char* const* argv, const Sources& sources = {});

}  // namespace thermwatch
