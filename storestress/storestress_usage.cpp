/*
 * Supplies the help text as one fixed block. Its numbers repeat limits that the option reader
 * applies, such as 17 word positions and 164 patterns, so a change there needs the same change
 * here.
 */
#include "storestress_usage.h"

namespace storestress {

// The view points into a string literal, which lasts as long as the program, so a caller may keep
// it.
std::string_view usage() {
  // In a raw string the line breaks and leading blanks print as they stand. Scaling follows the
  // order of the words: M 10 P 82 gives 10 * 82 / 164 = 5 minutes, while P 82 M 10 leaves 10.
  return R"(Usage: storestress [C] [D] [O] [F path] [L log] [M minutes] [P patterns]
           [R repeats] [S seconds]
       storestress --help | -h | --version
Writes four files of bit patterns, reads them back for a minimum time with
direct I/O, checking every word, then times repeated block reads.

Words 1 to 17 are looked at; only the first letter counts, in either case.
C, D and O stand alone; every other word, known or not, takes the next one as
its value, a decimal integer that counts when above 0.
  C           cached I/O: the data files are opened without direct I/O
  D           write the data files, then skip both reading phases
  O           write the tables of patterns and file orders to the results file
  F path      folder for the data files, one word (default the current folder)
  L log       log number of the results file and the data files, 0 to 99
              (above 99 gives 0; default 0)
  M minutes   minimum reading time in minutes (default 2)
  P patterns  patterns used, at most 164, scaling the minimum reading time
              held so far by patterns / 164 (default 164)
  R repeats   repeats of the pattern list per file (default 16: four files of
              164 MB)
  S seconds   seconds per block in the repeat read (default 1)

Results file: IOlog0.txt ... IOlog99.txt (by L) in the current folder,
appended to. The data files ztestzLN (N 0 to 3) are removed at the end.
Exit status:
  1  a complete run, also one that found data errors
  0  every early stop, said with its reason
  3  the results file could not be written in full
  4  the processor lacks what this build needs (armhf: NEON and VFPv4)
See storestress(1).
)";
}

}  // namespace storestress
