// The burn-in run shared by emberfloat1 and emberfloat2: options, results file, banner,
// a calibration pass and passes of fixed work, each verified and reported, the end.
#pragma once

#include <cstdio>

namespace emberfloat {

// What tells the two deliverables apart.
struct Form {
  const char* versionText;
  int defaultSection;
  void (*runTests)();
};

struct RunSettings {
  int loopSeconds = 15;              // target length of a pass
  FILE* keyboard = stdin;            // where " Press Enter" waits after a start-up failure
  const char* bootConfig = nullptr;  // null: the board's configuration file
};

// Runs the burn-in with the given command line; returns the exit status (results::kWriteFailed
// when the results file could not be written).
int runBurnin(int argc, const char* const* argv, const Form& form, const RunSettings& settings = {});

}  // namespace emberfloat
