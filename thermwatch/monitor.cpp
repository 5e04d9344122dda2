/*
 * Prints a heading, takes one sample at time 0, then loops: pick a slot, sleep until it is due,
 * sample. nextSlot picks the slot before the wait; slotBegun corrects it from a fresh clock
 * reading afterwards, and the corrected slot feeds the next pick. getTemperature prints whatever
 * cpuidc::secs holds, so the clock is read just before it.
 */
#include "monitor.h"

#include "boot_config.h"
#include "console.h"
#include "cpuidc.h"
#include "monitor_options.h"
#include "results_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>

namespace thermwatch {

namespace {

void pauseFor(double seconds) {
  timespec left{static_cast<time_t>(seconds), static_cast<long>((seconds - std::floor(seconds)) * 1e9)};
  // nanosleep writes the unslept time back into left, so a signal resumes the remainder instead of
  // restarting the wait.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace

int nextSlot(int lastSlot, double elapsed, int interval) {
  const double due = elapsed / interval;
  // With lastSlot 3 and interval 2, 9.5 s gives due 4.75 and slot 4; 10.1 s gives 5.05 and slot 5.
  // The 2e9 cap keeps the cast within int.
  if (!(due < static_cast<double>(lastSlot) + 2)) return static_cast<int>(std::min(due, 2e9));
  return lastSlot + 1;
}

int slotBegun(int slot, double began, int interval) {
  // Rounds to nearest: 5.97 s at interval 1 gives floor(6.47) = 6. An earlier result is ignored,
  // so slots never go backwards.
  const double nearest = std::floor(began / interval + 0.5);
  return nearest > slot ? static_cast<int>(std::min(nearest, 2e9)) : slot;
}

int runMonitor(int argc, const char* const* argv, const Sources& sources) {
  readOptions(argc, argv);

  outfile = results::open("Thermwatch.txt");
  if (outfile == nullptr) {
    std::puts("Cannot open results file \n");
    return 0;
  }

  cpuidc::local_time();
  console::fileThenConsole(outfile, " Temperature and CPU MHz Measurement\n\n Start at %s\n", cpuidc::timeday);
  console::fileThenConsole(outfile, " Using %d samples at %d second intervals\n\n", passes, seconds);
  console::flushBoth(outfile);
  getMHz(outfile, BootReport::withHeading, sources.bootConfig);
  console::fileThenConsole(outfile, " Seconds\n");
  console::flushBoth(outfile);

  // The clock starts as the first sample begins, right after the heading: whoever watches
  // the file grow (the front-end) takes the heading's moment for time 0.
  cpuidc::start_time();
  cpuidc::secs = 0;
  getTemperature(sources);
  for (int sample = 0, slot = 0; sample < passes; ++sample) {
    cpuidc::end_time();
    slot = nextSlot(slot, cpuidc::secs, seconds);
    // Never more than an interval: a clock set back meanwhile holds up one sample at most.
    const double wait = std::min(static_cast<double>(slot) * seconds - cpuidc::secs, static_cast<double>(seconds));
    // A late slot makes the wait zero or negative, and the sample is taken at once.
    if (wait > 0) pauseFor(wait);
    cpuidc::end_time();
    slot = slotBegun(slot, cpuidc::secs, seconds);
    getTemperature(sources);
  }

  cpuidc::local_time();
  console::fileThenConsole(outfile, "\n End at   %s\n", cpuidc::timeday);
  std::printf(" Results also in Thermwatch.txt where temperatures will be\n"
              " slightly different as separate function calls are used.\n");
  console::flushBoth(outfile);
  results::close(outfile);
  outfile = nullptr;
  return results::exitStatus(0);
}

}  // namespace thermwatch
