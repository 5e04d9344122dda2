/*
 * Builds the help text by joining fixed literals with the program's name and default section, so
 * that programs can share one wording.
 */
#include "burnin_usage.h"

namespace emberfloat {

std::string usage(std::string_view program, int defaultSection) {
  const std::string name(program);
  // Line breaks and indents inside the raw literals are printed as they stand. One literal stops
  // after "(default " and the next starts with the closing bracket, so section 2 reads "(default
  // 2)". The limits and defaults are typed in: a change to kMostThousands or kDefaultWords has to
  // be repeated here.
  return "Usage: " + name + " [K thousands] [L log] [M minutes] [S section]\n"
         "       " + name + " --help | -h | --version\n" +
         R"(Floating-point burn-in: a kernel updates every word of an array, and every
word must end with the same value; a pass is reported about every 15 seconds.

The first ten words are looked at; only the first letter counts, in either
case, and the next word is the value, a decimal integer.
  K thousands  data size in thousands of 4-byte words, 1 to 500000 (default
               3200 words)
  L log        log number of the results file, 0 to 99 (above 99 gives 0;
               default 0)
  M minutes    run time, four passes of 15 seconds a minute (default 4 passes,
               about one minute)
  S section    kernel: 1 triad, 2 triadplus or 3 triadplus2 (default )" +
         std::to_string(defaultSection) + R"()

Results file: log0.txt ... log99.txt (by L) in the current folder, appended to.
Exit status:
  0  the run ended, with or without errors, also when the results file could
     not be opened
  1  the array could not be allocated
  3  the results file could not be written in full
  4  the processor lacks what this build needs (armhf: NEON and VFPv4)
See )" + name + "(1).\n";
}

}  // namespace emberfloat
