// The throttling sampler: the firmware asked for get_throttled at the monitor's interval
// on a thread of its own, with the supply and power readings on another beside it (a
// slow power question costs the flags nothing), its answers kept for the record and
// shown as they come.
#pragma once

#include "judge/session_record.h"
#include "session/power_readers.h"
#include "session/stopping.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace boardsuite {

using SessionClock = std::chrono::steady_clock;

// Asks the firmware for get_throttled at the interval, on a thread of its own, so that a
// tool that is slow or never answers holds up nothing else. A tool that gives no answer
// in its time is said once and not asked again. The power readings keep the same
// schedule on their own thread: each question whose time passed while one was waited
// for is left out, not asked late.
class Sampler {
 public:
  Sampler(std::string tool, int interval, double timeLimit, SessionClock::time_point start, const StopPipe& stop,
          PowerReaders& power)
      : tool_(std::move(tool)), interval_(interval), timeLimit_(timeLimit), start_(start), stop_(stop), power_(power) {}
  ~Sampler() { join(); }
  Sampler(const Sampler&) = delete;
  Sampler& operator=(const Sampler&) = delete;

  void start() {
    thread_ = std::thread([this] {
      loop();
      const std::lock_guard<std::mutex> hold(readingsLock_);
      ended_ = true;
    });
    powerThread_ = std::thread([this] {
      powerLoop();
      const std::lock_guard<std::mutex> hold(readingsLock_);
      powerEnded_ = true;
    });
  }
  bool silent() const { return silent_; }
  // Once the stop pipe has been written.
  void join() {
    if (thread_.joinable()) thread_.join();
    if (powerThread_.joinable()) powerThread_.join();
  }

  std::vector<ThrottleReading> readings;  // the session's own thread: once joined
  std::vector<PowerReading> powerReadings;  // likewise
  double cpuSeconds = 0;
  // The answer samples.csv will give a past moment, and its power reading where asked;
  // false while a question asked at or before it (or the first of all) still waits for
  // its answer, a power question too where its reading is asked.
  bool answerAt(double at, std::optional<unsigned>& bits, PowerReading* power = nullptr) const;
  // The latest power reading, for the status line and the metrics; none before the first.
  std::optional<PowerReading> latestPower() const;
  // What the power readings could not measure, noted since the last call.
  std::vector<std::string> takeNotes() const { return power_.takeNotes(); }
  std::string complaint;  // the tool's first answer without the flags
  int complaintStatus = 0;
  // The latest answer, for the status line on the session's own thread: its bits, -1
  // for no answer, -2 before the first.
  std::atomic<long long> latest{-2};
  // The answers so far with each now-flag set.
  std::atomic<int> flagAnswers[4] = {};
  std::atomic<bool> flagsRead{false};  // some answer so far gave the flags

 private:
  double now() const { return std::chrono::duration<double>(SessionClock::now() - start_).count(); }

  void loop();
  void powerLoop();
  void asking(double at, double& when);
  // The moment the question after the one just answered is due: the n-th at n intervals
  // from the start, however long the ones before took; one whose time has passed is left
  // out, not asked late.
  double nextDue(long long& due) const;
  // Waits for the moment a question is due; false once the session stops.
  bool waitUntil(double next);

  const std::string tool_;
  const int interval_;
  const double timeLimit_;
  const SessionClock::time_point start_;
  const StopPipe& stop_;
  PowerReaders& power_;
  static constexpr double kNoQuestion = 1e300;
  mutable std::mutex readingsLock_;
  double asking_ = kNoQuestion;  // when the question waiting for its answer was asked
  double powerAsking_ = kNoQuestion;  // likewise of the power readings
  bool ended_ = false;
  bool powerEnded_ = false;
  std::atomic<bool> silent_{false};
  std::thread thread_;
  std::thread powerThread_;
};

}  // namespace boardsuite
