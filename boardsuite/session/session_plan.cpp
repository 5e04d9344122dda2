#include "session/session_plan.h"

#include <sched.h>

namespace boardsuite {

namespace {

// Twelve tests; each Read test adds a calibration of about a tenth of a second.
constexpr int kIntstressTests = 12;

Stage burninStage(const BurninSettings& settings, int cores) {
  Stage stage{"burnin", {}, settings.minutes * 60};
  for (int log = 1; log <= copiesFor(settings.copies, cores); ++log) stage.copies.push_back(burninRun(settings, log));
  return stage;
}

Stage memoryStage(const MemorySettings& settings, int cores) {
  Stage stage{"memory", {}, kIntstressTests * settings.seconds + 2};
  for (int log = 1; log <= copiesFor(settings.copies, cores); ++log) stage.copies.push_back(intstressRun(settings, log));
  return stage;
}

// 24 kernels in each of three parts, each calibrated to the seconds asked; the
// calibrations and the overhead measurement add a few seconds.
Stage loopsStage(const LoopsSettings& settings, int cores) {
  Stage stage{"loops", {}, 3 * 24 * settings.seconds + 15};
  for (int log = 1; log <= copiesFor(settings.copies, cores); ++log) stage.copies.push_back(loopsRun(settings, log));
  return stage;
}

// The device's speed decides: the reading time, the repeat read (a second per block by
// default) and a write phase of a guessed 10 MB/s.
Stage storageStage(const StorageSettings& settings, int cores) {
  const int patterns = settings.patterns > 0 ? settings.patterns : 164;
  const int blockSeconds = settings.blockSeconds > 0 ? settings.blockSeconds : 1;
  const int seconds = static_cast<int>(storageReadingMinutes(settings) * 60 + 4 * storageFileMbytes(settings) / 10) +
                      patterns * blockSeconds + 10;
  Stage stage{"storage", {}, seconds};
  for (int log = 1; log <= copiesFor(settings.copies, cores); ++log) stage.copies.push_back(storageRun(settings, log));
  return stage;
}

// Each test ends at its first frame past its time; the display and textures take a few
// seconds before the first.
Stage graphicsStage(const GraphicsSettings& settings) {
  const GraphicsShape shape = graphicsShape(settings);
  return {"graphics", {graphicsRun(settings)}, shape.tests * shape.testSeconds + 15};
}

}  // namespace

int SessionPlan::plannedSeconds() const {
  int seconds = 0;
  for (const Stage& stage : stages) seconds += stage.plannedSeconds;
  return seconds;
}

int copiesFor(int asked, int cores) { return asked == kAllCores ? (cores > 0 ? cores : 1) : asked; }

int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

SessionPlan planSession(const Request& request, int onlineCores) {
  SessionPlan plan;
  plan.interval = request.interval;
  plan.idleSeconds = request.idleSeconds;
  plan.cooldownSeconds = request.cooldownSeconds;
  plan.maxTemp = request.maxTemp;
  plan.out = request.out;
  plan.launcher = request.launcher;
  const bool all = request.command == "all";
  if (all || request.command == "burnin") plan.stages.push_back(burninStage(request.burnin, onlineCores));
  if (all || request.command == "memory") plan.stages.push_back(memoryStage(request.memory, onlineCores));
  if (all || request.command == "loops") plan.stages.push_back(loopsStage(request.loops, onlineCores));
  if (all || request.command == "storage") plan.stages.push_back(storageStage(request.storage, onlineCores));
  if (all || request.command == "graphics") plan.stages.push_back(graphicsStage(request.graphics));
  return plan;
}

}  // namespace boardsuite
