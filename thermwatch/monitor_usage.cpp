/*
 * Holds the monitor's help text as one raw string literal and returns a view of it, which stays
 * valid because a literal lives as long as the program.
 */
#include "monitor_usage.h"

namespace thermwatch {

// The defaults 10 and 1 repeat the starting values of passes and seconds, so they must change
// together.
std::string_view usage() {
  return R"(Usage: Thermwatch [P samples] [S seconds]
       Thermwatch --help | -h | --version
Lists the processor's temperature and clocks at fixed intervals.

Words 1 and 3 are options, words 2 and 4 their values, decimal integers that
count when above 0; only the first letter of an option counts, in either case.
  P samples  samples after the first one (default 10)
  S seconds  whole seconds between samples (default 1)

Results file: Thermwatch.txt in the current folder, appended to. The readings
come from the firmware tool vcgencmd, else from the suite's stand-in.
Exit status:
  0  the run ended, also when the results file could not be opened
  3  the results file could not be written in full
  4  the processor lacks what this build needs (armhf: NEON and VFPv4)
See Thermwatch(1).
)";
}

}  // namespace thermwatch
