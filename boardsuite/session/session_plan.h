// What a subcommand runs: its stages in order, each a set of copies started side by side,
// and how long the whole is expected to take (for the monitor's sample count).
#pragma once

#include "programs/programs.h"
#include "programs/request.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace boardsuite {

struct Stage {
  std::string name;  // the subcommand that runs it: burnin, memory, loops, storage, graphics, card, mix
  std::vector<ProgramRun> copies;
  int plannedSeconds = 0;
  // Where every copy runs for one length (mix): that length, at which all still running
  // are stopped together; a copy that fails or dies well before it is said. 0 elsewhere:
  // each program's own length is the stage's.
  int lengthAsked = 0;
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

// mix: the programs' own settings, so that each runs at least the mix's length (the mix
// stops them there), and the copies asked of each (request.mix).
void fitToMix(Request& request);
// The main memory's share of each intstress copy in a mix, in KBytes: far past any
// board's caches.
inline constexpr int kMixMemoryKbytes = 65536;
// Repeats of the pattern list in each storestress data file of a mix.
inline constexpr int kMixStorageRepeats = 4;
// What a storage stage of these settings is planned to last, in seconds.
int storageSeconds(const StorageSettings& settings);
// What it lasts at the least on any device: the reading and the repeat read, both timed.
int storageLeastSeconds(const StorageSettings& settings);
// What a card check is planned to last on a folder of this free space, in seconds.
int cardSeconds(const CardSettings& settings, std::uint64_t freeBytes);
// A mix's stop at its length: each copy's end on SIGTERM, within the stop's grace
// (ChildProcess::stop).
inline constexpr int kMixStopSeconds = 5;

}  // namespace boardsuite
