// The monitor's run: heading, boot settings, passes + 1 samples, end line.
#pragma once

#include "sampling.h"

namespace thermwatch {

// The samples' fixed schedule: slot k is due k intervals after the first sample began.
// After the sample of lastSlot, at elapsed seconds, the slot of the next: the one after,
// taken at once where it is late; where even the slot after that is due, the latest due
// one (those between are left out, and the run takes its samples later). A slow answer
// thus pushes no later sample off the schedule, and a long one brings no burst of them.
int nextSlot(int lastSlot, double elapsed, int interval);

// Runs the monitor with the given command line; returns the exit status: 0, or
// results::kWriteFailed when the results file could not be written.
int runMonitor(int argc, const char* const* argv, const Sources& sources = {});

}  // namespace thermwatch
