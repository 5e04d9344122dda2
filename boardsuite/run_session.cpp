#include "run_session.h"

#include "child_process.h"
#include "firmware_tool.h"
#include "install_layout.h"
#include "result_text.h"
#include "throttle.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

namespace boardsuite {

namespace {

volatile sig_atomic_t caught = 0;
int wakePipe[2] = {-1, -1};

void onSignal(int sig) {
  const int saved = errno;
  if (sig != SIGCHLD) caught = sig;
  if (wakePipe[1] >= 0) (void)!write(wakePipe[1], "x", 1);
  errno = saved;
}

// Waits up to seconds, or until a signal (an ending one, or a child that ended) comes.
void pause(double seconds) {
  if (seconds <= 0) return;
  pollfd wake{wakePipe[0], POLLIN, 0};
  const int ms = static_cast<int>(seconds * 1000) + 1;
  if (poll(&wake, 1, ms) > 0) {
    char drained[64];
    while (read(wakePipe[0], drained, sizeof drained) > 0) {
    }
  }
}

using Clock = std::chrono::steady_clock;

double cpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class Session {
 public:
  Session(const SessionPlan& plan, std::string tool) : plan_(plan), start_(Clock::now()) {
    record_.startedWall = std::time(nullptr);
    record_.firmwareTool = std::move(tool);
  }

  SessionRecord run() {
    startMonitor();
    for (const Stage& stage : plan_.stages) {
      if (endingSignalCame()) break;
      runStage(stage);
    }
    if (monitor_.started()) {
      monitor_.stop();
      finish(record_.monitor, monitor_, monitorOffset_);
    }
    record_.interrupted = endingSignalCame();
    record_.interruptedBy = endingSignal();
    record_.seconds = now();
    record_.frontendCpuSeconds = cpuSeconds(RUSAGE_SELF);
    return std::move(record_);
  }

 private:
  double now() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

  std::string resultsPath(const ProgramRun& run) const { return plan_.out + "/" + run.resultsFile; }

  std::vector<std::string> command(const ProgramRun& run) const {
    std::vector<std::string> words = plan_.launcher;
    words.push_back(programPath(run.program));
    words.insert(words.end(), run.args.begin(), run.args.end());
    return words;
  }

  // Starts one program and waits until its banner is written (or it ends, or a stop
  // comes): the shared temporary files are then free for the next.
  bool launch(CopyRecord& record, ChildProcess& child, std::uintmax_t& offset) {
    offset = sizeOf(resultsPath(record.run));
    if (!child.start(command(record.run), plan_.out)) {
      record.startProblem = "cannot start " + programPath(record.run.program) + ": " + std::strerror(errno);
      return false;
    }
    record.started = true;
    const double deadline = now() + kReadyWaitSeconds;
    while (!endingSignalCame() && now() < deadline) {
      const auto text = readFrom(resultsPath(record.run), offset);
      if (text && contains(*text, record.run.readyText)) break;
      // The console shows the same banner, also where the results file cannot hold it.
      if (contains(child.console(), record.run.readyText)) break;
      if (child.ended()) break;
      sampleWhenDue();
      pause(0.02);
    }
    record.startedAt = now();
    return true;
  }

  void finish(CopyRecord& record, ChildProcess& child, std::uintmax_t offset) {
    record.status = child.status();
    record.signal = child.signal();
    record.stoppedHere = child.stoppedHere();
    record.complaints = child.complaints();
    record.text = readFrom(resultsPath(record.run), offset);
  }

  void startMonitor() {
    const int samples = plan_.plannedSeconds() / plan_.interval + 3600 / plan_.interval + 10;
    record_.monitor.run = monitorRun(samples, plan_.interval);
    record_.monitor.stage = "monitor";
    launch(record_.monitor, monitor_, monitorOffset_);
  }

  void runStage(const Stage& stage) {
    std::vector<ChildProcess> children(stage.copies.size());
    std::vector<std::uintmax_t> offsets(stage.copies.size(), 0);
    const std::size_t first = record_.copies.size();
    for (std::size_t i = 0; i < stage.copies.size(); ++i) {
      CopyRecord record;
      record.run = stage.copies[i];
      record.stage = stage.name;
      record_.copies.push_back(record);
      if (!endingSignalCame()) launch(record_.copies.back(), children[i], offsets[i]);
    }
    for (;;) {
      bool anyRunning = false;
      for (ChildProcess& child : children) anyRunning = (!child.ended() && child.started()) || anyRunning;
      if (!anyRunning || endingSignalCame()) break;
      sampleWhenDue();
      pause(nextSample_ - now());
    }
    // On a stop, all at once: each is asked to end, then each is waited for.
    for (ChildProcess& child : children) child.askToEnd();
    for (ChildProcess& child : children) child.stop();
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (children[i].started()) finish(record_.copies[first + i], children[i], offsets[i]);
    }
  }

  void sampleWhenDue() {
    if (now() < nextSample_) return;
    const double at = now();
    // Only the tool's process is waited for meanwhile: the growth is its cost alone.
    const double before = cpuSeconds(RUSAGE_CHILDREN);
    record_.throttle.push_back({at, askFirmware(record_.firmwareTool)});
    record_.samplerCpuSeconds += cpuSeconds(RUSAGE_CHILDREN) - before;
    while (nextSample_ <= at) nextSample_ += plan_.interval;
  }

  static constexpr double kReadyWaitSeconds = 120;

  const SessionPlan& plan_;
  Clock::time_point start_;
  SessionRecord record_;
  ChildProcess monitor_;
  std::uintmax_t monitorOffset_ = 0;
  double nextSample_ = 0;
};

}  // namespace

void catchEndingSignals() {
  if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
  struct sigaction action{};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGCHLD}) {
    struct sigaction old{};
    // An ending signal ignored by whoever started the front-end (nohup) stays ignored.
    if (sig != SIGCHLD && sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
}

bool endingSignalCame() { return caught != 0; }

int endingSignal() { return caught; }

std::string programPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  return install::runningProgramFolder() + "/" + program;
}

SessionRecord runSession(const SessionPlan& plan, const std::string& firmwareTool) {
  Session session(plan, firmwareTool.empty() ? firmware::toolPath() : firmwareTool);
  return session.run();
}

}  // namespace boardsuite
