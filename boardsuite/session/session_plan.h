// What a subcommand runs: its stages in order, each a set of copies started side by side,
// and how long the whole is expected to take (for the monitor's sample count).
#pragma once

#include "programs/programs.h"
#include "programs/request.h"

#include <optional>
#include <string>
#include <vector>

namespace boardsuite {

struct Stage {
  std::string name;  // the subcommand that runs it: burnin, memory, loops, storage, graphics
  std::vector<ProgramRun> copies;
  int plannedSeconds = 0;
};

struct SessionPlan {
  std::vector<Stage> stages;
  int interval = 1;
  int idleSeconds = 0;
  int cooldownSeconds = 0;
  std::optional<double> maxTemp;
  std::string out;
  std::vector<std::string> launcher;
  int plannedSeconds() const;  // of the load
  int totalSeconds() const { return idleSeconds + plannedSeconds() + cooldownSeconds; }
};

// The copies for --copies: all (kAllCores) means one per processor the process may run on.
int copiesFor(int asked, int cores);

// The processors this process may run on (its affinity, as nproc counts them); 0 when unknown.
int usableCores();

SessionPlan planSession(const Request& request, int cores);

}  // namespace boardsuite
