// What a subcommand runs: its stages in order, each a set of copies started side by side,
// and how long the whole is expected to take (for the monitor's sample count).
#pragma once

#include "programs.h"
#include "request.h"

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
  std::string out;
  std::vector<std::string> launcher;
  int plannedSeconds() const;
};

// The copies for --copies: all (kAllCores) means one per online core.
int copiesFor(int asked, int onlineCores);

SessionPlan planSession(const Request& request, int onlineCores);

}  // namespace boardsuite
