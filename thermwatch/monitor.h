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

// The slot a sample stands for once it begins, at began seconds: its own, or the one
// nearest its time where it began later (a slow answer, or the monitor stopped during its
// wait and then continued). The next sample thus never comes within half an interval of it.
int slotBegun(int slot, double began, int interval);

// Runs the monitor with the given command line; returns the exit status: 0, or
// results::kWriteFailed when the results file could not be written.
int runMonitor(int argc, const char* const* argv, const Sources& sources = {});

}  // namespace thermwatch
