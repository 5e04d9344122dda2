// The session's runner, shared by its two parts: the phases in order (run_session.cpp)
// and the stages with their copies (stages.cpp).
#pragma once

#include "judge/session_record.h"
#include "kernel_log.h"
#include "session/child_process.h"
#include "session/power_readers.h"
#include "session/run_session.h"
#include "session/sampler.h"
#include "session/session_plan.h"
#include "session/session_watch.h"
#include "session/stopping.h"
#include "sysfs_files.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace boardsuite {

class Session {
 public:
  Session(const SessionPlan& plan, const std::string& tool, double toolTimeLimit, StatusConsole* console,
          LiveOutputs* outputs)
      : plan_(plan),
        start_(SessionClock::now()),
        kernel_(kernel_log::kmsgPath(), std::chrono::duration<double>(start_.time_since_epoch()).count()),
        power_(tool, toolTimeLimit, sensors::sysfsRoot()),
        sampler_(tool, plan.interval, toolTimeLimit, start_, stop_, power_),
        toolTimeLimit_(toolTimeLimit),
        console_(console),
        watch_(plan, start_, record_, progress_, sampler_, monitor_, console, outputs) {
    watch_.followKernel(kernel_);
    record_.startedWall = std::time(nullptr);
    record_.firmwareTool = tool;
    record_.stagesPlanned = static_cast<int>(plan.stages.size());
    record_.cpufreqMaxMHz = cpufreqMaxMHz();
    record_.fanNames = power_.fanNames();
  }

  SessionRecord run();

 private:
  double now() const { return std::chrono::duration<double>(SessionClock::now() - start_).count(); }

  // Where and when an ending signal stopped the session (it is seen at once).
  void noteStop(const std::string& where);

  // An ending signal, or the temperature limit during the load.
  bool stopping() const { return endingSignalCame() || record_.limitAt.has_value(); }

  std::string resultsPath(const ProgramRun& run) const { return plan_.out + "/" + run.resultsFile; }

  std::vector<std::string> command(const ProgramRun& run) const;

  // Which sensor the temperature comes from, and the readings the board gives, said once
  // at the start.
  void sayTheSensors();

  // Waits the seconds out with the monitor and the sampler alone (or until a stop).
  void waitFor(double seconds);

  // Starts one program and waits until its banner is written (or it ends, or a stop
  // comes): the shared temporary files are then free for the next.
  bool launch(CopyRecord& record, ChildProcess& child, std::uintmax_t& offset);

  void finish(CopyRecord& record, ChildProcess& child, std::uintmax_t offset);

  // The moment a copy was seen to have ended by itself, and how; one that failed or died
  // early is said.
  void noteEnd(CopyRecord& record, ChildProcess& child, std::uintmax_t offset);

  // Planned for twice the session's expected length and two minutes more: it is stopped
  // at the session's end, and ends by itself soon after a session whose end never came.
  void startMonitor();
  // The monitor's run that is going (the first, or the last started again).
  CopyRecord& monitorNow() {
    return record_.monitorRestarts.empty() ? record_.monitor : record_.monitorRestarts.back();
  }
  // A monitor that ended before the session did (killed, or outrun by a copy that ran past
  // its planned length) is started again at once; not one whose run gave no sample, which
  // cannot sample here, nor once an ending signal came. Its time between is a gap.
  void keepMonitor();
  // The watch's look, with the monitor kept.
  void look();

  void runStage(const Stage& stage);

  static constexpr double kReadyWaitSeconds = 120;
  // Far more than a whole livloops run writes, with an error note after every line.
  static constexpr std::size_t kMostConsole = 1 << 20;

  const SessionPlan& plan_;
  SessionClock::time_point start_;
  // Opened at the start, on the kernel's clock (the steady clock is CLOCK_MONOTONIC).
  kernel_log::KernelLog kernel_;
  SessionRecord record_;
  ChildProcess monitor_;
  std::uintmax_t monitorOffset_ = 0;
  bool monitorFinished_ = false;  // its last run is read back
  StopPipe stop_;
  PowerReaders power_;
  Sampler sampler_;
  double toolTimeLimit_;
  StatusConsole* console_;
  SessionProgress progress_;
  SessionWatch watch_;
};

}  // namespace boardsuite
