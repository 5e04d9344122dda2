// What every program of the suite does before anything else: descriptors 0 to 2 open (on
// /dev/null where they were closed, so no file lands on them), Ctrl-C and SIGTERM ending
// it at once, and a console that goes away (hang-up, closed pipe) not ending it: the
// results file is the run's record and must be completed.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace process {

// Call first in main.
void prepare();

// The outside command now running (its process group), so that an ending signal takes
// it along; 0 when none runs. Kept by the shell commands.
void setChild(pid_t group);

// Holds off Ctrl-C and SIGTERM while alive: a signal that comes meanwhile ends the
// program as soon as the object goes. Used around each write of a results file.
class HoldEndingSignals {
 public:
  HoldEndingSignals();
  ~HoldEndingSignals();
  HoldEndingSignals(const HoldEndingSignals&) = delete;
  HoldEndingSignals& operator=(const HoldEndingSignals&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace process
