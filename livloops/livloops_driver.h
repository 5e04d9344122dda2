// The Livermore loops reliability test from start to end: options, results file,
// overhead measurement, calibration and measured run of the three parts, statistics,
// the results-file summary.
#pragma once

#include <cstdio>

namespace livloops {

// What a test may substitute; the program uses the defaults.
struct Seams {
  FILE* input = stdin;   // the " Press Enter" wait
  double runSecs = 1.0;  // seconds per kernel when no S option is given
};

// Runs the whole test; returns the exit status: 0, or results::kWriteFailed (3) when the
// results file could not be written.
int runLivloops(int argc, const char* const* argv, const Seams& seams = {});

// Everything after the options, with reliability, runSecs and the log number as set.
int runTest(int logNumber, const Seams& seams = {});

struct Ratings;

// The steps of a run, for tests: the pass overhead, one part's calibration and measured
// run (with its result lines), and the results file's summary at the end.
void measureOverhead();
void calibrate(int p);
// One calibration attempt of part p (the kernels' seconds left as measured); the
// attempt's seconds.
double calibrationAttempt(int p);
void measuredRun(int p);
void writeSummary(const Ratings& overall);

// Sets the run's state as at program start (runSecs as given).
void resetRun(double seconds);

}  // namespace livloops
