#include "livloops_driver.h"

#include "data_set.h"
#include "kernels.h"
#include "livloops_options.h"
#include "pass_engine.h"
#include "ratings.h"
#include "result_checks.h"
#include "run_state.h"

#include "console.h"
#include "cpuidc.h"
#include "results_file.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace livloops {

namespace {

constexpr const char* kBuildLabel = "vfpv4 32 Bit";
constexpr long partBase[kParts] = {1, 2, 8};
constexpr int kAttempts = 20;

// Growth that stops short of the int range (room is what the count is multiplied by
// later), so that a clock that never advances cannot overflow the counts: the run then
// ends after its twenty attempts.
int grown(int value, int factor, int room = 1) { return value > INT_MAX / room / factor ? value : value * factor; }

// Passes per repetition are the base passes (at most 70) times the multiplier.
constexpr int kBaseRoom = 128;

// The pass counting is a small part of any kernel's pass. An overhead figure that leaves
// less than this share of a kernel's whole time was inflated by a pause of the process
// while it was timed (a busy machine): going by that net time would double the kernel's
// repetitions attempt after attempt without end, or stretch its run far past its aim.
constexpr double kLeastNetShare = 0.25;

// Times loopPasses empty passes; their seconds.
double timeEmptyPasses() {
  cpuidc::start_time();
  as2.passNum = 0;
  as2.repCount = 0;
  do {
    endloop(0);
  } while (as2.passNum < as2.loopPasses);
  cpuidc::end_time();
  return cpuidc::secs;
}

void writeBanner() {
  std::printf("L.L.N.L. 'C' KERNELS: MFLOPS   P.C.  VERSION 4.0\n\n");
  std::printf("Optimisation  %s\n\n", kBuildLabel);
  std::fflush(stdout);
}

void writeTitle() {
  cpuidc::local_time();
  std::fprintf(outfile, " #####################################################\n\n");
  std::fprintf(outfile, " Livermore Loops Benchmark %s via C++ %s\n", kBuildLabel, cpuidc::timeday);
  if (reliability) std::fprintf(outfile, " Reliability test %3.0f seconds each loop x 24 x 3\n\n", runSecs);
  results::flush(outfile);
}

void printHeader(int p) {
  std::printf("\nLoops  200 x %2ld x Passes\n\n", partBase[p]);
  std::puts("Kernel       Floating Pt ops");
  std::puts("No  Passes E No    Total      Secs.  MFLOPS Span     Checksums          OK");
  std::puts("------------ -- ------------- ----- ------- ---- ---------------------- --");
  std::fflush(stdout);
}

void printOverall(const Ratings& overall) {
  std::puts("                Overall\n");
  std::puts("                Part 1 weight 1");
  std::puts("                Part 2 weight 2");
  std::puts("                Part 3 weight 1\n");
  printRatings(overall);
  std::fflush(stdout);
}

void writeMflops(double value) { std::fprintf(outfile, value < 10000.0 ? "%7.1f" : "%7.0f", value); }

}  // namespace

void resetRun(double seconds) {
  reliability = 0;
  runSecs = seconds;
  runRel = nsRes = compareFail = failCount = 0;
  std::memset(&as2, 0, sizeof as2);
  std::memset(sumscomp, 0, sizeof sumscomp);
  std::memset(wholeSecs, 0, sizeof wholeSecs);
}

void writeSummary(const Ratings& overall) {
  if (reliability) {
    if (compareFail != 0) {
      std::puts("\n ERRORS have occurred - see log file");
      std::fprintf(outfile, "\n");
    } else if (nsRes) {
      std::fprintf(outfile, "\n Numeric results were consistent with first\n\n");
    } else {
      std::fprintf(outfile, " Numeric results were as expected\n\n");
    }
  }
  std::fprintf(outfile, " MFLOPS for 24 loops\n");
  for (int k = 1; k <= kKernels; ++k) {
    writeMflops(as2.loopMflops[0][k]);
    if (k == 12) std::fprintf(outfile, "\n");
  }
  std::fprintf(outfile, "\n\n");
  std::fprintf(outfile, " Overall Ratings\n");
  std::fprintf(outfile, " Maximum Average Geomean Harmean Minimum\n");
  std::fprintf(outfile, "%8.1f%8.1f%8.1f%8.1f%8.1f\n\n", overall.maximum, overall.average, overall.geomean,
               overall.harmean, overall.minimum);
  results::flush(outfile);
  if (!reliability) checkOut(25);
  cpuidc::local_time();
  std::fprintf(outfile, "                      End of test %s\n", cpuidc::timeday);
  console::flushBoth(outfile);
  std::printf("\n");
  std::fflush(stdout);
}

void measureOverhead() {
  std::puts("Calculating outer loop overhead");
  as2.calState = -kAttempts;
  as2.loopReps[0][0] = 1;
  as2.part = 0;
  runRel = 0;
  as2.loopPasses = 1000;
  double taken;
  for (;;) {
    as2.calState += 1;
    taken = timeEmptyPasses();
    std::printf("%10ld times %6.2f seconds\n", static_cast<long>(as2.loopPasses), taken);
    std::fflush(stdout);
    as2.passOverhead = taken;
    if (taken > 0.2 || as2.calState >= 0) break;
    const int more = grown(as2.loopPasses, taken < runSecs / 50 ? 10 : 2);
    if (more == as2.loopPasses) break;
    as2.loopPasses = more;
  }
  // A pause only ever lengthens a timing: the last count is timed twice more and the
  // least of the three goes, so that one pause does not inflate every kernel's overhead.
  for (int again = 0; again < 2; ++again) taken = std::min(taken, timeEmptyPasses());
  as2.passOverhead = taken / as2.loopPasses;
  std::printf("Overhead for each loop %12.4e seconds\n\n", as2.passOverhead);
  std::puts("##########################################");
  std::fflush(stdout);
}

double calibrationAttempt(int p) {
  as2.repCount = 0;
  as2.calState += 1;
  as2.passMult = grown(as2.passMult, 2, kBaseRoom);
  for (int k = 1; k <= kKernels; ++k) as2.loopSecs[p][k] = wholeSecs[p][k] = 0.0;
  cpuidc::start_time();
  // Every kernel restarts the shared stopwatch for its own time, so the attempt keeps
  // its own start: its seconds are those of all 24 kernels, not of the last one.
  const double began = cpuidc::startSecs;
  kernels();
  cpuidc::end_time();
  return cpuidc::theseSecs - began;
}

void calibrate(int p) {
  as2.part = p;
  as2.passMult = static_cast<int>(partBase[p] * 2);
  as2.calState = -kAttempts;
  runRel = 0;
  for (int k = 1; k <= kKernels; ++k) as2.loopReps[p][k] = 1;
  std::printf("Calibrating part %ld of 3\n\n", static_cast<long>(p + 1));
  std::fflush(stdout);
  while (as2.calState < 0) {
    const double attempt = calibrationAttempt(p);
    bool anyShort = false;
    for (int k = 1; k <= kKernels; ++k) {
      as2.loopSecs[p][k] = std::max(as2.loopSecs[p][k], wholeSecs[p][k] * kLeastNetShare);
      if (as2.loopSecs[p][k] < 0.001) {
        as2.loopSecs[p][k] = 0.0008;
        as2.loopReps[p][k] = grown(as2.loopReps[p][k], 2);
        anyShort = true;
      }
    }
    std::printf("Loop count %10ld %5.2f seconds\n", static_cast<long>(as2.passMult), attempt);
    std::fflush(stdout);
    if (!anyShort)
      as2.calState = 0;
    else if (attempt < runSecs / 5)
      as2.passMult = grown(as2.passMult, 2, kBaseRoom);
  }
  const double M = static_cast<double>(partBase[p] * 200);
  for (int k = 1; k <= kKernels; ++k) {
    const double reps = runSecs / as2.loopSecs[p][k] * as2.loopReps[p][k] * (as2.passMult / M);
    as2.loopReps[p][k] = reps < INT_MAX - 1 ? static_cast<int>(reps) + 1 : INT_MAX;
    as2.loopSecs[p][k] = 0.0;
  }
  as2.passMult = static_cast<int>(M);
}

void measuredRun(int p) {
  as2.part = p;
  printHeader(p);
  as2.repCount = 0;
  as2.calState = 1;
  if (reliability) runRel = 1;
  kernels();
  runRel = 0;
}

int runTest(int logNumber, const Seams& seams) {
  writeBanner();
  std::snprintf(logfile, sizeof logfile, "LoopsLog%d.txt", logNumber);
  outfile = results::open(logfile);
  if (outfile == nullptr) {
    std::printf(" Cannot open results file %s\n\n", logfile);
    console::pressEnter(seams.input);
    return 0;
  }
  cpuidc::getDetails();
  writeTitle();

  measureOverhead();
  for (int p = 0; p < kParts; ++p) {
    if (reliability) {
      cpuidc::local_time();
      std::fprintf(outfile, " Part %ld of 3 start at %s\n", static_cast<long>(p + 1), cpuidc::timeday);
      results::flush(outfile);
    }
    calibrate(p);
    measuredRun(p);
    std::printf("\n");
    printRatings(partRatings(p));
    std::fflush(stdout);
  }
  const Ratings overall = overallRatings();
  printOverall(overall);
  writeSummary(overall);
  results::close(outfile);
  outfile = nullptr;
  return results::exitStatus(0);
}

int runLivloops(int argc, const char* const* argv, const Seams& seams) {
  resetRun(seams.runSecs);
  const int logNumber = readOptions(argc, argv);
  return runTest(logNumber, seams);
}

}  // namespace livloops
