/*
 * Holds the --help text as one string literal, so usage() hands out a view of fixed storage that
 * needs no building, freeing or call order.
 */
#include "card_usage.h"

namespace cardcheck {

// The view points into the literal, which lasts as long as the program, so a caller may keep it
// without a copy.
std::string_view usage() {
  // The raw string goes out as typed: the text starts right after the bracket so that no blank
  // line comes first. Defaults and statuses are typed by hand, so a change in Options or in the
  // driver's exit constants has to be repeated here. 130 and 143 are 128 plus the signal number, 2
  // for SIGINT and 15 for SIGTERM.
  return R"(Usage: cardcheck --folder DIR [--speed-only | --fill-only] [--fill-limit SIZE]
                 [--keep] [--file-size SIZE] [--step-size SIZE] [--margin SIZE]
                 [--speed-size SIZE] [--run-seconds S] [--runs N]
                 [--progress-seconds S]
       cardcheck --help | -h | --version
Checks the card that holds DIR: its class speeds on a test file, then its free
space filled with blocks that say who they are, read back and each found ok,
changed, corrupted, overwritten (the card wraps) or unreadable.

  --folder DIR          the folder on the card; the check writes only in its
                        own new sub-folder DIR/boardsuite-card-<tag>
  --speed-only          only the class speeds
  --fill-only           only the fill and its read-back
  --fill-limit SIZE     fill at most SIZE (default: the free space less the
                        margin)
  --margin SIZE         left free (default 1% of the free space, at least 16M)
  --keep                keep the fill files
  --file-size SIZE      bytes per fill file, the last one smaller (default 1G)
  --step-size SIZE      a speed line at each SIZE written or read (default 1G)
  --speed-size SIZE     the speed test file (default 1G, less where the free
                        space is short)
  --run-seconds S       seconds per figure and run (default 10)
  --runs N              runs of each figure, 1 to 99 (default 3)
  --progress-seconds S  a progress line every S seconds (default 5)
SIZE: bytes, or with K, M, G or T (powers of 1024; KiB, MiB, GiB, TiB too);
the fill's sizes are whole 4K blocks.

Results file: Cardlog.txt in the current folder, appended to.
Exit status:
  0    the check ran to its end and every block read back whole
  1    a block was not whole, or an I/O error or a full disk ended a phase
  2    refused: a bad option, the folder on RAM, too little room, or a
       folder that cannot be used
  3    the results file could not be written in full
  130  Ctrl-C (143 SIGTERM): stopped, what was checked so far said, files
       removed
See cardcheck(1).
)";
}

}  // namespace cardcheck
