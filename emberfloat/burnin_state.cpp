/*
 * Holds the run's settings and handles as plain globals, which startState resets so that a further
 * run in the same process starts afresh.
 */
#include "burnin_state.h"

namespace emberfloat {

int words = kDefaultWords;
int repeats = 0;
int section = 2;
float* x_cpu = nullptr;
int opwd = 0;
int passes = kDefaultPasses;
int loopsecs = kDefaultLoopSeconds;
int testlog = 0;
char testcpu[15];
char logfile[20];
FILE* outfile = nullptr;
int size_x = 0;
int repeat2 = 0;

// Pointers are only set to null here, so free the array and close the file first.
void startState(int defaultSection, int loopSeconds) {
  words = kDefaultWords;
  repeats = 0;
  section = defaultSection;
  x_cpu = nullptr;
  opwd = 0;
  passes = kDefaultPasses;
  loopsecs = loopSeconds;
  testlog = 0;
  testcpu[0] = '\0';
  logfile[0] = '\0';
  outfile = nullptr;
  size_x = 0;
  repeat2 = 0;
}

}  // namespace emberfloat
