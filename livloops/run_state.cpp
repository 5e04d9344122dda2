/*
 * Defines the shared run control with its values at program start.
 */
#include "run_state.h"

namespace livloops {

int reliability = 0;
double runSecs = 1.0;
char logfile[20] = {};
FILE* outfile = nullptr;
int runRel = 0;
int nsRes = 0;
int compareFail = 0;
int failCount = 0;

}  // namespace livloops
