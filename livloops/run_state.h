// The driver's process-wide run control, read by the pass engine and the checks.
#pragma once

#include <cstdio>

namespace livloops {

extern int reliability;    // 1: S option given, every repetition's checksum compared
extern double runSecs;     // target seconds per kernel
extern char logfile[20];   // results file name
extern FILE* outfile;      // the open results file
extern int runRel;         // 1 during a measured run in reliability mode
extern int nsRes;          // a first repetition differed from the standard value
extern int compareFail;    // later repetitions that differed from the first, whole run
extern int failCount;      // differences reported for the current kernel

}  // namespace livloops
