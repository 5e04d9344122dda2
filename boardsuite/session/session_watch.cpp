#include "session/session_watch.h"

#include "programs/result_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace boardsuite {

double SessionWatch::now() const { return std::chrono::duration<double>(SessionClock::now() - start_).count(); }

void SessionWatch::followMonitor(const std::string& path) {
  monitorTail_.from(path, sizeOf(path));
  monitorSaid_ = 0;
  monitorStart_ = -1;
}

void SessionWatch::addCopy(const std::string& stage, const ProgramRun& run) {
  liveCopies_.push_back({stage, run.label, "", std::nullopt, 0});
}

void SessionWatch::watchCopy(const ProgramRun& run, const std::string& path, std::uintmax_t offset) {
  watches_.emplace_back(run, path, offset);
  watchSlots_.push_back(liveCopies_.size() - 1);
}

void SessionWatch::copyEnded(const ProgramRun& run) {
  for (CopyWatch& copy : watches_)
    if (copy.run().label == run.label) copy.end();
}

void SessionWatch::endStage() {
  watches_.clear();
  watchSlots_.clear();
}

void SessionWatch::lastLook() {
  sayMonitorMessages();
  // What the sampler noted last, up to its end: a stop's end of a wait is none of them.
  for (const std::string& note : sampler_.takeNotes())
    if (console_ != nullptr) console_->say(note);
  for (const MonitorSample& sample : newSamples()) unsent_.push_back(sample);
  sendSamples();
  sendKernelLines();
}

void SessionWatch::look(bool atOnce) {
  if (!atOnce && now() < nextLook_) return;
  nextLook_ = now() + kLookSeconds;
  sayMonitorMessages();
  for (const std::string& note : sampler_.takeNotes())
    if (console_ != nullptr) console_->say(note);
  const std::vector<MonitorSample> samples = newSamples();
  for (const MonitorSample& sample : samples) {
    // The cool-down's heat is the load ebbing away, not the limit reached.
    const bool beforeCooldown =
        progress_.phase != "cooldown" && (record_.loadEnd < 0 || sample.seconds <= record_.loadEnd);
    if (sample.celsius && plan_.maxTemp && !record_.limitAt && beforeCooldown && *sample.celsius >= *plan_.maxTemp) {
      record_.limitAt = sample.seconds;
      record_.limitCelsius = sample.celsius;
    }
  }
  for (std::size_t i = 0; i < watches_.size(); ++i) {
    CopyWatch& copy = watches_[i];
    for (const std::string& error : copy.look()) {
      if (console_ != nullptr) console_->say(" " + copy.run().label + " reported: " + error);
    }
    LiveCopy& live = liveCopies_[watchSlots_[i]];
    live.speed = copy.latestSpeed();
    live.unit = copy.unit();
    live.errors = copy.errors();
  }
  noteCardMoment();
  // Each sample with the copies' passes as they stand once it is read.
  unsent_.insert(unsent_.end(), samples.begin(), samples.end());
  sendSamples();
  sendKernelLines();
  if (outputs_ != nullptr && outputs_->metricsDue(now())) outputs_->writeMetrics(liveState());
  if (!samples.empty() && console_ != nullptr) console_->show(view());
}

// The card check's progress as it changes, for samples.csv.
void SessionWatch::noteCardMoment() {
  for (const CopyWatch& copy : watches_) {
    if (!copy.card() || copy.card()->phase.empty()) continue;
    const CardRecord& card = *copy.card();
    std::vector<CardMoment>& moments = record_.cardMoments;
    if (!moments.empty() && moments.back().phase == card.phase && moments.back().bytes == card.progressBytes &&
        moments.back().mbPerSecond == card.progressMBs)
      continue;
    moments.push_back({now(), card.phase, card.progressBytes, card.progressOf, card.progressMBs});
  }
}

// The monitor's own messages (a source of its readings that gave no answer), each said
// once as it comes: its samples show that reading as missing from then on.
void SessionWatch::sayMonitorMessages() {
  if (!monitor_.started()) return;
  const std::string text = monitor_.complaints();
  std::size_t end;
  while ((end = text.find('\n', monitorSaid_)) != std::string::npos) {
    const std::string line = text.substr(monitorSaid_, end - monitorSaid_);
    monitorSaid_ = end + 1;
    // Its other words (a results file it could not write) are the report's to say.
    if (startsWith(line, "Thermwatch: ") && contains(line, " gave no answer within "))
      std::fprintf(stderr, "%s\n", line.c_str());
  }
}

// The monitor's samples appended since the last look, on the session's axis.
std::vector<MonitorSample> SessionWatch::newSamples() {
  std::vector<MonitorSample> samples;
  if (!monitor_.started() || monitorStart_ < 0 || !monitorTail_.grew()) return samples;
  for (const std::string& line : monitorTail_.newLines()) {
    auto sample = readMonitorLine(line);
    if (!sample) continue;
    sample->seconds += monitorStart_;
    // As the timeline has it: each sample a tenth of a second of its own.
    if (latestSample_ && std::lround(sample->seconds * 10) <= std::lround(latestSample_->seconds * 10)) continue;
    samples.push_back(*sample);
    latestSample_ = sample;
    if (sample->celsius && (!peakCelsius_ || *sample->celsius > *peakCelsius_)) peakCelsius_ = sample->celsius;
  }
  return samples;
}

// Each sample as the row samples.csv will have (but for the copies' speeds, their
// latest passes: a pass's speed is known at its end), in order, each once the firmware's
// answer for its moment is in.
void SessionWatch::sendSamples() {
  while (!unsent_.empty() && outputs_ != nullptr) {
    const double at = unsent_.front().seconds;
    LiveState state = liveState();
    PowerReading power;
    if (!sampler_.answerAt(at, state.throttle, &power)) return;
    settled_ = SettledRow{unsent_.front(), state.throttle, power};
    if (outputs_->wantsSamples()) {
      powerOf(power, state);
      momentOf(at, state);
      state.celsius = unsent_.front().celsius;
      state.armMHz = unsent_.front().armMHz;
      outputs_->writeSample(at, state);
    }
    unsent_.pop_front();
  }
  unsent_.clear();
}

// The kernel's lines read since the last look, each a line of the stream as it comes.
void SessionWatch::sendKernelLines() {
  if (kernel_ == nullptr || outputs_ == nullptr || !outputs_->wantsSamples()) return;
  for (const kernel_log::Line& line : kernel_->takeFresh()) outputs_->writeKernelLine(line);
}

}  // namespace boardsuite
