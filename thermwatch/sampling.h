// One sample of the monitor: scaling frequency, measured ARM clock and temperature,
// each taken by an outside command, written as one line to both outputs.
#pragma once

#include "shell_command.h"

#include <cstdio>
#include <string>

namespace thermwatch {

extern FILE* outfile;

// Where the readings come from; the defaults are the board's. Tests substitute fixtures.
struct Sources {
  std::string firmwareTool;  // empty: the board's tool, else the suite's stand-in
  std::string scalingFreqFile = "/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq";
  const char* bootConfig = nullptr;  // null: the board's configuration file
  double timeLimit = shell::kTimeLimitSeconds;  // seconds each command is given
};

// Set once the firmware tool, or the frequency file's read, gave no answer in its time:
// it is not asked again, and its readings show as missing (0, no temperature text).
extern bool toolSilent;
extern bool frequencySilent;

// The first decimal number in a file, or 0 when the file is missing, is no regular file
// or holds none.
long long readNumber(const char* path);
// The same from an open file, which it closes; 0 for none.
long long readNumber(FILE* in);

// Takes one sample and reports it with the current value of cpuidc::secs as its time.
void getTemperature(const Sources& sources = {});

}  // namespace thermwatch
