/*
 * Supplies the fixed help text that main hands to the help-word handling.
 */
#include "livloops_usage.h"

namespace livloops {

// The view points into a string literal, which lasts as long as the program, so callers may keep
// it. The limits in the text are written by hand: a change to 99, 60 or the five positions in
// readOptions has to be repeated here.
std::string_view usage() {
  return R"(Usage: livloops [L log] [S seconds]
       livloops --help | -h | --version
The 24 Livermore loops as a benchmark, or with S as a reliability test.

Words 1 to 5 are looked at; only the first letter of an option counts, in
either case, and the next word is its value, a decimal integer.
  L log      log number of the results file, 0 to 99 (above 99 gives 0;
             default 0)
  S seconds  reliability mode, seconds per kernel, 1 to 60 (above 60 gives 60;
             default benchmark mode, 1 second per kernel)

Results file: LoopsLog0.txt ... LoopsLog99.txt (by L) in the current folder,
appended to.
Exit status:
  0  the run ended, also when the results file could not be opened
  3  the results file could not be written in full
  4  the processor lacks what this build needs (armhf: NEON and VFPv4)
See livloops(1).
)";
}

}  // namespace livloops
