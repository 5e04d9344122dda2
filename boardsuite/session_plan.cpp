/*
 * Turns a request into a plan of burnin and memory stages, each with its copies and its expected
 * seconds. planSession adds a stage for its own command or for "all"; any other command leaves the
 * plan without stages.
 */
#include "session_plan.h"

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
  // At 10 seconds a test this plans 12 * 10 + 2 = 122 seconds.
  Stage stage{"memory", {}, kIntstressTests * settings.seconds + 2};
  for (int log = 1; log <= copiesFor(settings.copies, cores); ++log) stage.copies.push_back(intstressRun(settings, log));
  return stage;
}

}  // namespace

int SessionPlan::plannedSeconds() const {
  int seconds = 0;
  for (const Stage& stage : stages) seconds += stage.plannedSeconds;
  return seconds;
}

// An unknown core count (0 or less) still gives one copy for kAllCores; any other number is taken
// as asked.
int copiesFor(int asked, int onlineCores) { return asked == kAllCores ? (onlineCores > 0 ? onlineCores : 1) : asked; }

SessionPlan planSession(const Request& request, int onlineCores) {
  SessionPlan plan;
  plan.interval = request.interval;
  plan.out = request.out;
  plan.launcher = request.launcher;
  const bool all = request.command == "all";
  if (all || request.command == "burnin") plan.stages.push_back(burninStage(request.burnin, onlineCores));
  if (all || request.command == "memory") plan.stages.push_back(memoryStage(request.memory, onlineCores));
  return plan;
}

}  // namespace boardsuite
