#include "session/session_plan.h"

#include "judge/card_log.h"

#include <algorithm>
#include <sched.h>
#include <sys/statvfs.h>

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

Stage storageStage(const StorageSettings& settings, int cores) {
  Stage stage{"storage", {}, storageSeconds(settings)};
  for (int log = 1; log <= copiesFor(settings.copies, cores); ++log) stage.copies.push_back(storageRun(settings, log));
  return stage;
}

// Each test ends at its first frame past its time; the display and textures take a few
// seconds before the first.
Stage graphicsStage(const GraphicsSettings& settings) {
  const GraphicsShape shape = graphicsShape(settings);
  return {"graphics", {graphicsRun(settings)}, shape.tests * shape.testSeconds + 15};
}

// One copy on the card's folder, planned from its free space now.
Stage cardStage(const CardSettings& settings, const std::string& out) {
  const std::string folder = settings.folder.empty() ? out : settings.folder;
  struct statvfs device{};
  const std::uint64_t freeBytes =
      statvfs(folder.c_str(), &device) == 0 ? static_cast<std::uint64_t>(device.f_frsize) * device.f_bavail : 0;
  ProgramRun run = cardRun(settings);
  run.read = readCardResult;
  return {"card", {run}, cardSeconds(settings, freeBytes)};
}

// Every copy asked of each load, side by side, for the mix's length: each is planned to
// run past it and all are stopped together there, so the load stays whole to its end.
// intstress' tests, storestress' reading and repeat read and Vistamark's tests last at
// least their time; emberfloat's passes are sized by a calibration that runs under the
// other loads' start, and go faster once they settle, so it is given twice the length
// and a minute more.
Stage mixStage(const Request& request, int cores) {
  const MixSettings& mix = request.mix;
  Stage stage{"mix", {}, mix.minutes * 60 + kMixStopSeconds, mix.minutes * 60};
  BurninSettings burninPast = request.burnin;
  burninPast.minutes = 2 * mix.minutes + 1;
  const int burnin = mix.burnin == kLeftOut ? 0 : copiesFor(mix.burnin, cores);
  for (int log = 1; log <= burnin; ++log) stage.copies.push_back(burninRun(burninPast, log));
  for (int log = 1; log <= mix.memory; ++log) stage.copies.push_back(intstressRun(request.memory, log));
  for (int log = 1; log <= mix.storage; ++log) stage.copies.push_back(storageRun(request.storage, log));
  if (mix.graphics > 0) stage.copies.push_back(graphicsRun(request.graphics));
  return stage;
}

// The storestress settings for a mix of these seconds: the pattern count whose whole run
// comes nearest them without passing them (fewer patterns, so smaller files, for a short
// mix), then reading minutes enough that the reading and the repeat read alone, which
// last at least their time on any device, pass the length.
StorageSettings storageFor(int seconds, const StorageSettings& asked) {
  StorageSettings fitted = asked;
  fitted.repeats = kMixStorageRepeats;
  fitted.minutes = 0;
  fitted.patterns = 1;
  for (StorageSettings tried = fitted; tried.patterns <= 164; ++tried.patterns)
    if (storageSeconds(tried) <= seconds) fitted = tried;
  while (storageLeastSeconds(fitted) <= seconds) fitted.minutes = static_cast<int>(storageReadingMinutes(fitted)) + 1;
  return fitted;
}

}  // namespace

// The device's speed decides: the reading time, the repeat read (a second per block by
// default) and a write phase of a guessed 10 MB/s.
int storageLeastSeconds(const StorageSettings& settings) {
  const int patterns = settings.patterns > 0 ? settings.patterns : 164;
  const int blockSeconds = settings.blockSeconds > 0 ? settings.blockSeconds : 1;
  return static_cast<int>(storageReadingMinutes(settings) * 60) + patterns * blockSeconds;
}

int storageSeconds(const StorageSettings& settings) {
  const int patterns = settings.patterns > 0 ? settings.patterns : 164;
  const int blockSeconds = settings.blockSeconds > 0 ? settings.blockSeconds : 1;
  return static_cast<int>(storageReadingMinutes(settings) * 60 + 4 * storageFileMbytes(settings) / 10) +
         patterns * blockSeconds + 10;
}

// Four figures a run for their time each; the fill written at a slow card's 10 MB/s and
// read back at 20 MB/s. The status line's time left follows the fill's own progress.
int cardSeconds(const CardSettings& settings, std::uint64_t freeBytes) {
  int seconds = 10;
  if (!settings.fillOnly)
    seconds += 4 * (settings.runs > 0 ? settings.runs : 3) * (settings.runSeconds > 0 ? settings.runSeconds : 10) + 5;
  if (!settings.speedOnly) {
    std::uint64_t bytes = freeBytes - std::min(freeBytes, std::max<std::uint64_t>(freeBytes / 100, 16u << 20));
    if (settings.fillLimit > 0) bytes = std::min<std::uint64_t>(bytes, settings.fillLimit);
    seconds += static_cast<int>(std::min<double>(static_cast<double>(bytes) * (1 / 10e6 + 1 / 20e6), 30 * 86400.0));
  }
  return seconds;
}

void fitToMix(Request& request) {
  const MixSettings& mix = request.mix;
  const int seconds = mix.minutes * 60;
  // The length, as it runs (its run is planned past it: mixStage).
  request.burnin.minutes = mix.minutes;
  request.burnin.copies = mix.burnin;
  // Twelve tests, each at least its seconds.
  request.memory.kbytes = kMixMemoryKbytes;
  request.memory.seconds = std::max(1, seconds / kIntstressTests);
  request.memory.copies = mix.memory;
  request.storage = storageFor(seconds, request.storage);
  request.storage.copies = mix.storage;
  // Fifteen tests of four seconds a minute.
  request.graphics.benchmark = false;
  request.graphics.minutes = mix.minutes;
}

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
  if (request.command == "card") plan.stages.push_back(cardStage(request.card, request.out));
  if (request.command == "mix") plan.stages.push_back(mixStage(request, onlineCores));
  return plan;
}

}  // namespace boardsuite
