// What the kernel's log said, judged: each class seen in words, the failures
// --fail-on kernel-<class> makes of them, and the notes they make without it.
#pragma once

#include "judge/judged_session.h"
#include "kernel_log.h"

#include <string>
#include <vector>

namespace boardsuite {

// --fail-on's kernel classes, in Request::failOnKernel: bit n for kernel_log::kAllClasses[n].
constexpr unsigned kernelClassBit(kernel_log::Class c) { return 1u << static_cast<unsigned>(c); }
inline constexpr unsigned kFailOnAllKernel = (1u << kernel_log::kClasses) - 1;

// "storage 14 lines from 2:13 to 7:40 into the load: mmc0: Timeout waiting for hardware
// interrupt.", the moments on the load's clock, the line shortened to 200 bytes.
std::string kernelClassWords(const kernel_log::Seen& seen, kernel_log::Class c, const Phases& phases);

// The console block's lines, each after "Kernel: ": every class seen, or "nothing
// reported", or "not read: <why>".
std::vector<std::string> kernelLines(const kernel_log::Seen& seen, const Phases& phases);

// The failures --fail-on's kernel classes make: each gated class seen, or the log that
// could not be read (a gate that could not look passes nothing).
std::vector<std::string> kernelFailures(const SessionReport& report);

// The notes: storage, memory and processor lines not gated, what was lost or cut, a read
// that failed, and an under-voltage the kernel logged that the firmware's flags never showed.
std::vector<std::string> kernelNotes(const SessionReport& report);

}  // namespace boardsuite
