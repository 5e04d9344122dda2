/*
 * Two loops, one for the throttle flags and one for the power readings, each wait for a due time,
 * post the moment they ask, put the question, then store the answer under a shared lock. The
 * posted moment lets a reader on another thread tell an answer still on its way from one that will
 * not come. A stop ends either loop at its next wait.
 */
#include "session/sampler.h"

#include "judge/throttle.h"
#include "judge/timeline.h"

#include <cstdio>

namespace boardsuite {

bool Sampler::answerAt(double at, std::optional<unsigned>& bits, PowerReading* power) const {
  const std::lock_guard<std::mutex> hold(readingsLock_);
  // With readings at 5 and a question posted at 10, a look at 11 has to wait, since that answer
  // may be the nearer one; a look at 9 need not. Once the loop has ended nothing more can come, so
  // what is there decides.
  if (!ended_ && (readings.empty() || (readings.back().at <= at && asking_ <= at))) return false;
  if (power != nullptr && !powerEnded_ &&
      (powerReadings.empty() || (powerReadings.back().at <= at && powerAsking_ <= at)))
    return false;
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

double Sampler::nextDue(long long& due) const {
  ++due;
  // At interval 5, with question 1 answered at 17, due becomes 2, whose time 10 has passed, so it
  // moves to 17 / 5 + 1 = 4, at 20.
  if (static_cast<double>(due) * interval_ <= now()) due = static_cast<long long>(now() / interval_) + 1;
  return static_cast<double>(due) * interval_;
}

bool Sampler::waitUntil(double next) {
  for (;;) {
    const double wait = next - now();
    // The cast drops part of a millisecond, so one is added to keep the wait from ending early and
    // spinning.
    if (stop_.stopped(wait > 0 ? static_cast<int>(wait * 1000) + 1 : 0)) return false;
    if (now() >= next) return true;
  }
}

void Sampler::loop() {
  double next = 0;
  long long due = 0;
  for (;;) {
    if (!waitUntil(next)) return;
    const double at = now();
    FirmwareAnswer answer;
    if (!silent_) {
      asking(at, asking_);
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
    {
      // Storing the reading and clearing the question under one lock keeps answerAt from seeing
      // neither.
      const std::lock_guard<std::mutex> hold(readingsLock_);
      readings.push_back({at, answer.bits});
      asking_ = kNoQuestion;
    }
    if (!answer.bits && complaint.empty() && (!answer.said.empty() || answer.status != 0))
      complaint = answer.said, complaintStatus = answer.status;
    latest = answer.bits ? static_cast<long long>(*answer.bits) : -1;
    for (unsigned bit = 0; bit < 4 && answer.bits; ++bit)
      if ((*answer.bits >> bit) & 1u) ++flagAnswers[bit];
    if (answer.bits) flagsRead = true;
    cpuSeconds += answer.cpuSeconds;
    next = nextDue(due);
  }
}

// The power questions on the same schedule as get_throttled: one that takes long is
// asked less often, and the flags keep their interval.
void Sampler::powerLoop() {
  double next = 0;
  long long due = 0;
  for (;;) {
    if (!waitUntil(next)) return;
    const double at = now();
    asking(at, powerAsking_);
    PowerReading power;
    // The question stays posted on this return; powerEnded_, set as the thread finishes, releases
    // answerAt.
    if (!power_.read(at, interval_, stop_, power)) return;
    {
      const std::lock_guard<std::mutex> hold(readingsLock_);
      powerReadings.push_back(std::move(power));
      powerAsking_ = kNoQuestion;
    }
    next = nextDue(due);
  }
}

void Sampler::asking(double at, double& when) {
  const std::lock_guard<std::mutex> hold(readingsLock_);
  when = at;
}

}  // namespace boardsuite
