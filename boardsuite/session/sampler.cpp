#include "session/sampler.h"

#include "judge/throttle.h"
#include "judge/timeline.h"

#include <cstdio>

namespace boardsuite {

bool Sampler::answerAt(double at, std::optional<unsigned>& bits, PowerReading* power) const {
  const std::lock_guard<std::mutex> hold(readingsLock_);
  if (!ended_ && (readings.empty() || (readings.back().at <= at && asking_ <= at))) return false;
  bits = throttleAt(readings, at, interval_);
  if (power != nullptr) {
    const PowerReading* nearest = readingNear(powerReadings, at, interval_);
    *power = nearest != nullptr ? *nearest : PowerReading{};
  }
  return true;
}

std::optional<PowerReading> Sampler::latestPower() const {
  const std::lock_guard<std::mutex> hold(readingsLock_);
  if (powerReadings.empty()) return std::nullopt;
  return powerReadings.back();
}

void Sampler::loop() {
  double next = 0;
  for (;;) {
    const double wait = next - now();
    if (stop_.stopped(wait > 0 ? static_cast<int>(wait * 1000) + 1 : 0)) return;
    if (now() < next) continue;
    const double at = now();
    FirmwareAnswer answer;
    if (!silent_) {
      asking(at);
      answer = askFirmware(tool_, timeLimit_);
    }
    // A wait ended by the stop is no silence of the tool's.
    if (!answer.answered && !silent_ && stop_.stopped()) return;
    if (!answer.answered && !silent_) {
      silent_ = true;
      power_.toolFellSilent();
      std::fprintf(stderr,
                   "boardsuite: the firmware tool %s gave no get_throttled answer within %g seconds: "
                   "throttling not measured\n",
                   tool_.c_str(), timeLimit_);
    }
    // Beside get_throttled, at its moment: one reading of the interval.
    PowerReading power;
    if (!power_.read(at, stop_, power)) return;
    {
      const std::lock_guard<std::mutex> hold(readingsLock_);
      readings.push_back({at, answer.bits});
      powerReadings.push_back(std::move(power));
      asking_ = kNoQuestion;
    }
    if (!answer.bits && complaint.empty() && (!answer.said.empty() || answer.status != 0))
      complaint = answer.said, complaintStatus = answer.status;
    latest = answer.bits ? static_cast<long long>(*answer.bits) : -1;
    for (unsigned bit = 0; bit < 4 && answer.bits; ++bit)
      if ((*answer.bits >> bit) & 1u) ++flagAnswers[bit];
    if (answer.bits) flagsRead = true;
    cpuSeconds += answer.cpuSeconds;
    // A fixed schedule: the n-th question is due at n intervals from the start, however
    // long the ones before took; one whose time has passed is left out, not asked late.
    ++due_;
    if (static_cast<double>(due_) * interval_ <= now()) due_ = static_cast<long long>(now() / interval_) + 1;
    next = static_cast<double>(due_) * interval_;
  }
}

void Sampler::asking(double at) {
  const std::lock_guard<std::mutex> hold(readingsLock_);
  asking_ = at;
}

}  // namespace boardsuite
