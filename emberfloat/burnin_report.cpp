/*
 * Prints the run's table to the results file and the console, taking sizes and timings from the
 * process-wide state. The banner comes first and needs outfile open and opwd already derived. Each
 * pass then takes writePassStart followed by writeVerdict, which completes the same line, and
 * writeEnd closes the report.
 */
#include "burnin_report.h"

#include "boot_config.h"
#include "burnin_state.h"
#include "console.h"
#include "cpuidc.h"

namespace emberfloat {

void writeBanner(const char* versionText, const char* bootConfig) {
  console::hashBanner(outfile);
  getMHz(outfile, BootReport::plain, bootConfig);

  cpuidc::local_time();
  console::consoleThenFile(outfile, "    Emberfloat %s %s\n", versionText, cpuidc::timeday);
  // A KByte is 1000 bytes here, so words / 250 turns 3200 four-byte words into 12, the fraction
  // being cut. The minutes are cut too: 15 seconds times 4 passes gives 1, but times 3 gives 0.
  std::fprintf(outfile, " Using %d KBytes, %d Operations Per Word, For Approximately %d Minutes\n", words / 250, opwd,
               loopsecs * passes / 60);
  std::printf("  Reporting approximately every %d seconds, repeated %d times\n", loopsecs, passes);

  std::fprintf(outfile, "\n   Pass     4 Byte  Ops/   Repeat    Seconds   MFLOPS          First   All\n");
  std::fprintf(outfile, "             Words  Word   Passes                            Results  Same\n\n");
  // puts adds a newline itself, so these strings end with one fewer than the file's.
  std::puts("\n  System    4 Byte  Ops/   Repeat    Seconds   MFLOPS          First   All");
  std::puts("    Pass     Words  Word   Passes                            Results  Same\n");
  console::flushBoth(outfile);
}

void writePassStart(int pass, int sweeps, double seconds, float mflops) {
  std::fprintf(outfile, "%7d %10d %5d %8d %10.2f %8.0f ", pass, words, opwd, sweeps, seconds, mflops);
  std::printf("%3d%5d%10d %5d %8d %10.2f %8.0f ", testlog, pass, words, opwd, sweeps, seconds, mflops);
}

void writeVerdict(bool allSame, float first) {
  if (allSame) {
    console::fileThenConsole(outfile, " %13.9f   Yes\n", first);
  } else {
    std::fprintf(outfile, "   See later   No\n");
    std::puts("   See log     No");
  }
  console::flushBoth(outfile);
}

void writeEnd(bool noCalculation, const ErrorList& errors) {
  cpuidc::local_time();
  console::fileThenConsole(outfile, "\n                   End at %s\n", cpuidc::timeday);
  if (noCalculation) {
    std::fprintf(outfile, " ERROR - At least one first result of 0.999999 - no calculations?\n\n");
    std::puts(" ERROR - At least one first result of 0.999999 - no calculations?\n");
  }
  writeErrorList(outfile, testcpu, errors);
  console::flushBoth(outfile);
}

}  // namespace emberfloat
