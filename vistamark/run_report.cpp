/*
 * Writes the run's text to the console and to outfile, using the values the rest of the program
 * leaves in the run settings. writeRunHeader comes first, writeTestLine once as each test ends,
 * and writeRunEnd last; outfile must be open for all three. The two sides differ in wording and
 * blank lines, so several lines are written separately for each.
 */
#include "run_report.h"

#include "run_settings.h"

#include "console.h"
#include "cpuidc.h"
#include "results_file.h"

#include <cstdio>
#include <initializer_list>

namespace vistamark {

namespace {

void writeTable() {
  std::puts("           --------- Frames Per Second --------");
  std::fprintf(outfile, "           --------- Frames Per Second --------\n");
  std::puts(" Triangles WireFrame   Shaded  Shaded+ Textured\n");
  std::fprintf(outfile, " Triangles WireFrame   Shaded  Shaded+ Textured\n\n");
  const char* const rows =
      "    900+    %7.2f  %7.2f  %7.2f  %7.2f\n"
      "   9000+    %7.2f  %7.2f  %7.2f  %7.2f\n"
      "  18000+    %7.2f  %7.2f  %7.2f  %7.2f\n"
      "  36000+    %7.2f  %7.2f  %7.2f  %7.2f\n\n"
      "      Screen Pixels %d Wide %d High\n";
  // The rates lie in test order, four modes to a size, so they fill the rows directly: 0-based
  // test 6 has size 6 / 4 = 1 and mode 6 % 4 = 2, which is row 9000+, column Shaded+.
  const double* f = frames_ps;
  for (FILE* side : {stdout, outfile}) {
    std::fprintf(side, rows, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11], f[12], f[13],
                 f[14], f[15], pixWide, pixHigh);
  }
  std::fprintf(outfile, "\n");
}

}  // namespace

void writeRunHeader() {
  std::fprintf(outfile, "\n##############################################\n\n");
  std::fprintf(outfile, " Vistamark 1.2, %s\n", cpuidc::timeday);
  if (reliabilityTest) console::fileThenConsole(outfile, " Reliability Mode 15 Tests of %d Seconds\n\n", maxTime);
  std::printf(" Start Time %s\n", cpuidc::timeday);
  // Kept even if the display cannot be brought up, which ends the program at once.
  console::flushBoth(outfile);
}

void writeTestLine() {
  console::consoleThenFile(outfile, " Test %2d  %6.2f seconds, %6.2f FPS\n", testCount, testTime, fps);
  console::flushBoth(outfile);
}

void writeRunEnd() {
  std::printf("\n Run Time %6.2f seconds,   %s\n", totalTime, cpuidc::timeday);
  // Reliability tests all draw the same scene, so a table by size and mode would say nothing.
  if (reliabilityTest) {
    std::printf("      Screen Pixels %d Wide %d High\n", pixWide, pixHigh);
    std::fprintf(outfile, "\n      Screen Pixels %d Wide %d High\n", pixWide, pixHigh);
  } else {
    writeTable();
  }
  std::fprintf(outfile, "      End Time %s\n", cpuidc::timeday);
  results::flush(outfile);
  std::fprintf(outfile, "\n");
  results::flush(outfile);
  std::puts("");
  std::puts("A new results file, Vistamark.txt,  will have been created in the same");
  std::puts("directory as the .BIN files, if one did not already exist.\n");
  std::fflush(stdout);
}

// frames becomes a double before the division, so the fraction is kept: 605 frames in 10 seconds
// give 60.5.
double framesPerSecond(int frames, double seconds) { return frames / seconds; }

}  // namespace vistamark
