// The burn-in's process-wide state: set up by the driver, read directly by the kernels
// (words, repeats, section, x_cpu) and by the reporting.
#pragma once

#include <cstdio>

namespace emberfloat {

extern int words;      // 4-byte words in the data array
extern int repeats;    // kernel sweeps over the whole array in one runTests call
extern int section;    // 1 triad, 2 triadplus, 3 triadplus2
extern float* x_cpu;   // the data array, allocated afresh for every pass
extern int opwd;       // operations credited per word and sweep
extern int passes;     // report lines
extern int loopsecs;   // target length of a pass in seconds
extern int testlog;    // log number, 0 to 99
extern char testcpu[15];
extern char logfile[20];
extern FILE* outfile;  // the results file, open for the whole run
extern int size_x;     // bytes of the data array
extern int repeat2;    // runTests calls per pass, fixed by the calibration in pass 1

inline constexpr int kDefaultWords = 3200;
inline constexpr int kDefaultPasses = 4;
inline constexpr int kDefaultLoopSeconds = 15;
inline constexpr float kStartValue = 0.999999f;

// Puts every variable back to its start-of-run value (the tests run several in one process).
void startState(int defaultSection, int loopSeconds);

}  // namespace emberfloat
