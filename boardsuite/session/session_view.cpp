// What the watch shows of the session as it stands: the status line's view, and the
// state the metrics and the sample stream are written from.
#include "session/session_watch.h"

#include "judge/cooling.h"

#include <algorithm>
#include <ctime>

namespace boardsuite {

// The phase and stage of a moment as samples.csv gives them, from the phases so far:
// what comes before the load (the programs starting) is rest, what comes after it
// cool-down.
void SessionWatch::momentOf(double at, LiveState& state) const {
  // sendSamples passes in a state from liveState, which may already name the present stage.
  // Clearing it keeps a sample of an earlier moment from carrying that name.
  state.stage.clear();
  // While the idle phase is open, idleEnd is unset and at + 1 stands in for it, so the comparison
  // holds.
  if (record_.loadStart < 0 || at < record_.loadStart ||
      (record_.idleStart && at >= *record_.idleStart && at < record_.idleEnd.value_or(at + 1))) {
    state.phase = "idle";
  } else if (record_.loadEnd >= 0 && at > record_.loadEnd) {
    state.phase = "cooldown";
  } else {
    state.phase = "load";
    // The first stage that holds the moment wins, so a moment on a shared boundary belongs to the
    // earlier stage. One between two stages leaves the name empty.
    for (std::size_t i = 0; i < record_.stages.size() && state.stage.empty(); ++i) {
      const StageTime& stage = record_.stages[i];
      // runStage records a stage with its end equal to its start and sets the real end last, so
      // the running stage has to count as open-ended.
      const bool running = progress_.stageRunning && i + 1 == record_.stages.size();
      if (at >= stage.from && (running || at <= stage.to)) state.stage = stage.name;
    }
  }
}

void SessionWatch::powerOf(const PowerReading& reading, LiveState& state) const {
  state.inputVolts = reading.inputVolts;
  state.boardWatts = reading.boardWatts;
  state.coreVolts = reading.coreVolts;
  state.fanRpm.clear();
  // Every fan name gets an entry, without a value where the reading has fewer fans.
  for (std::size_t fan = 0; fan < record_.fanNames.size(); ++fan)
    state.fanRpm.emplace_back(record_.fanNames[fan], fan < reading.fanRpm.size() ? reading.fanRpm[fan] : std::nullopt);
}

LiveState SessionWatch::liveState() const {
  LiveState state;
  state.command = outputs_->command;
  state.label = outputs_->label;
  state.phase = progress_.phase;
  if (progress_.phase == "load" && progress_.stageNumber > 0) state.stage = plan_.stages[progress_.stageNumber - 1].name;
  if (latestSample_) {
    state.celsius = latestSample_->celsius;
    state.armMHz = latestSample_->armMHz;
  }
  state.peakCelsius = peakCelsius_;
  const long long bits = sampler_.latest;
  if (bits >= 0) state.throttle = static_cast<unsigned>(bits);
  for (int bit = 0; bit < 4; ++bit) state.flagSeconds[bit] = sampler_.flagAnswers[bit] * plan_.interval;
  state.throttlingMeasured = sampler_.flagsRead;
  powerOf(sampler_.latestPower().value_or(PowerReading{}), state);
  // A reading newer than the latest row, or one the row's moment will not take, would be
  // a figure samples.csv never holds.
  if (settled_) {
    state.celsius = settled_->sample.celsius;
    state.armMHz = settled_->sample.armMHz;
    state.throttle = settled_->throttle;
    powerOf(settled_->power, state);
  }
  state.copies = liveCopies_;
  if (kernel_ != nullptr) {
    // Read from the start or not at all: a read that failed later keeps what it counted.
    state.kernelRead = kernel_->readable();
    state.kernelLines = kernel_->counts();
  }
  for (const CopyWatch& copy : watches_)
    if (!copy.ended() && copy.card()) {
      state.cardPhase = copy.card()->phase;
      state.cardBytes = copy.card()->progressBytes;
      state.cardMBs = copy.card()->progressMBs;
    }
  state.wallTime = std::time(nullptr);
  return state;
}

StatusView SessionWatch::view() const {
  StatusView view;
  view.phase = progress_.phase;
  view.elapsed = now();
  const double inPhase = now() - phaseStart();
  if (progress_.phase == "idle") {
    view.remaining = plan_.idleSeconds - inPhase + plan_.plannedSeconds() + plan_.cooldownSeconds;
  } else if (progress_.phase == "load") {
    view.stage = progress_.stageNumber > 0 ? plan_.stages[progress_.stageNumber - 1].name : "";
    view.stageNumber = progress_.stageNumber;
    view.stageCount = static_cast<int>(plan_.stages.size());
    double left = plan_.cooldownSeconds;
    for (std::size_t i = progress_.stageNumber; i < plan_.stages.size(); ++i) left += plan_.stages[i].plannedSeconds;
    if (progress_.stageNumber > 0)
      left += std::max(0.0, plan_.stages[progress_.stageNumber - 1].plannedSeconds - (now() - progress_.stageStart));
    view.remaining = left;
  } else {
    view.remaining = plan_.cooldownSeconds - inPhase;
  }
  view.remaining = std::max(0.0, view.remaining);
  if (latestSample_) {
    view.celsius = latestSample_->celsius;
    view.armMHz = latestSample_->armMHz;
  }
  if (const auto power = sampler_.latestPower()) {
    view.inputVolts = power->inputVolts;
    view.boardWatts = power->boardWatts;
    for (const std::optional<double>& rpm : power->fanRpm)
      if (rpm && !view.fanRpm) view.fanRpm = rpm;
  }
  const long long bits = sampler_.latest;
  view.throttlingMeasured = bits != -1;
  if (bits >= 0) view.throttle = static_cast<unsigned>(bits);
  // Each load's copies' latest passes, in the order the loads were started.
  std::vector<std::string> loads;
  std::vector<std::vector<double>> speeds;
  std::vector<std::string> units;
  for (const CopyWatch& copy : watches_) {
    if (copy.ended()) continue;
    const auto at = std::find(loads.begin(), loads.end(), copy.run().load);
    const std::size_t slot = static_cast<std::size_t>(at - loads.begin());
    if (at == loads.end()) loads.push_back(copy.run().load), speeds.emplace_back(), units.emplace_back();
    if (copy.latestSpeed()) speeds[slot].push_back(*copy.latestSpeed()), units[slot] = copy.unit();
  }
  std::vector<LoadSpeed> running;
  for (std::size_t i = 0; i < loads.size(); ++i)
    if (const auto middle = median(speeds[i])) running.push_back({loads[i], *middle, units[i]});
  putSpeeds(view, running);
  for (const CopyWatch& copy : watches_) {
    if (copy.ended() || !copy.card() || copy.card()->phase.empty() || copy.card()->phase == "done") continue;
    const CardRecord& card = *copy.card();
    view.card = CardView{card.phase, card.progressBytes, card.progressOf, card.progressMBs};
    view.speed.reset();
    std::erase_if(view.loads, [](const LoadSpeed& load) { return load.load == "card"; });
    // The fill's own pace: what is left of this phase, and a read as long as the write.
    if (card.progressMBs > 0 && card.phase != "speeds") {
      const double left = static_cast<double>(card.progressOf - std::min(card.progressBytes, card.progressOf));
      double seconds = left / 1e6 / card.progressMBs;
      if (card.phase == "fill write") seconds += static_cast<double>(card.progressOf) / 1e6 / card.progressMBs;
      view.remaining = seconds + plan_.cooldownSeconds;
    }
  }
  return view;
}

double SessionWatch::phaseStart() const {
  if (progress_.phase == "idle") return record_.idleStart.value_or(0);
  if (progress_.phase == "load") return record_.loadStart;
  return record_.loadEnd;
}

}  // namespace boardsuite
