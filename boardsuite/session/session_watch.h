// The running session as it shows itself: what the monitor and the running copies append,
// looked at a few times a second, each sample checked against the temperature limit,
// each reported error said, and the console's status, the metrics and the sample stream
// fed from it.
#pragma once

#include "judge/session_record.h"
#include "session/child_process.h"
#include "session/live_outputs.h"
#include "session/live_status.h"
#include "session/sampler.h"
#include "session/session_plan.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace boardsuite {

// Where the session stands: set by the runner as it goes, read by the watch.
struct SessionProgress {
  std::string phase = "load";  // idle, load, cooldown
  int stageNumber = 0;         // from 1; 0 before the first stage
  double stageStart = 0;
  bool stageRunning = false;
};

class SessionWatch {
 public:
  SessionWatch(const SessionPlan& plan, SessionClock::time_point start, SessionRecord& record,
               const SessionProgress& progress, const Sampler& sampler, const ChildProcess& monitor,
               StatusConsole* console, LiveOutputs* outputs)
      : plan_(plan),
        start_(start),
        record_(record),
        progress_(progress),
        sampler_(sampler),
        monitor_(monitor),
        console_(console),
        outputs_(outputs) {}

  // The monitor's results file, from its size now on (a monitor started again: its new
  // run's), and once its banner is written, the session seconds its samples count from.
  void followMonitor(const std::string& path);
  void monitorStarted(double at) { monitorStart_ = at; }
  // The kernel's log, for the metrics' counts and the stream's lines.
  void followKernel(kernel_log::KernelLog& log) { kernel_ = &log; }
  // A stage's copy, started or not; and one that was started, to be watched.
  void addCopy(const std::string& stage, const ProgramRun& run);
  void watchCopy(const ProgramRun& run, const std::string& path, std::uintmax_t offset);
  // A watched copy that has ended: the status line leaves its speed out.
  void copyEnded(const ProgramRun& run);
  // The stage's copies are no longer watched (they stay in the live outputs).
  void endStage();

  // What the monitor and the running copies appended since the last look: each new
  // sample checked against the limit and shown, each reported error said at once. At once:
  // whenever it was last done (the monitor has ended: its last samples).
  void look(bool atOnce = false);
  // Once the monitor is stopped: its last messages and the sampler's last notes, and the
  // samples written since the last look go to the stream too: it holds them all.
  void lastLook();

  // How often the files are looked at: a sample is shown within this of its writing.
  static constexpr double kLookSeconds = 0.25;

 private:
  double now() const;
  void sayMonitorMessages();
  std::vector<MonitorSample> newSamples();
  void sendSamples();
  void sendKernelLines();
  void noteCardMoment();
  void momentOf(double at, LiveState& state) const;
  void powerOf(const PowerReading& reading, LiveState& state) const;
  LiveState liveState() const;
  StatusView view() const;
  double phaseStart() const;

  const SessionPlan& plan_;
  const SessionClock::time_point start_;
  SessionRecord& record_;
  const SessionProgress& progress_;
  const Sampler& sampler_;
  const ChildProcess& monitor_;
  StatusConsole* console_;
  LiveOutputs* outputs_;
  kernel_log::KernelLog* kernel_ = nullptr;
  std::size_t monitorSaid_ = 0;  // how much of the monitor's standard error was looked at
  FileTail monitorTail_;
  double monitorStart_ = -1;  // none until the monitor's banner is written
  // Samples below are on the session's axis (seconds since it began).
  std::optional<MonitorSample> latestSample_;
  std::deque<MonitorSample> unsent_;  // read, not in the stream yet
  // The latest row as samples.csv will have it (its sample, the firmware's answer and the
  // power reading for its moment), once that answer is in: what the metrics carry.
  struct SettledRow {
    MonitorSample sample;
    std::optional<unsigned> throttle;
    PowerReading power;
  };
  std::optional<SettledRow> settled_;
  std::vector<CopyWatch> watches_;
  std::vector<std::size_t> watchSlots_;  // each watch's copy in liveCopies_
  std::vector<LiveCopy> liveCopies_;     // every copy started so far, earlier stages' too
  std::optional<double> peakCelsius_;
  double nextLook_ = 0;
};

}  // namespace boardsuite
