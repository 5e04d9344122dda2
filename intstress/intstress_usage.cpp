/*
 * Holds the help text as one string literal in static storage, so the returned view stays valid
 * for the whole run.
 */
#include "intstress_usage.h"

namespace intstress {

std::string_view usage() {
  // Line breaks and spaces print as typed, so indenting this text would change the output. Its
  // defaults and limits repeat those in settings.cpp and readOptions and have to change with them.
  return R"(Usage: intstress [K KBytes] [S seconds] [L log] [P]
       intstress --help | -h | --version
Integer stress: bit patterns written and read through a data area sized to a
cache level or to main memory, every word checked, the speed in MB/S.

The first ten words are looked at; only the first letter counts, in either
case. K, L and S read the next word as a decimal integer that counts when
above 0.
  K KBytes   size of the data area in KBytes, no upper limit (default 8)
  S seconds  seconds per test, in passes of about 10 above 10 (default 1)
  L log      log number of the results file, 0 to 99 (above 99 gives 0;
             default 0)
  P          at the end, ask for a line of text to add to the results file

Results file: logInt0.txt ... logInt99.txt (by L) in the current folder,
appended to.
Exit status:
  0  the run ended, also when the results file could not be opened
  1  the data area could not be allocated
  3  the results file could not be written in full
  4  the processor lacks what this build needs (armhf: NEON and VFPv4)
See intstress(1).
)";
}

}  // namespace intstress
