#include "run_session.h"

#include "child_process.h"
#include "firmware_tool.h"
#include "install_layout.h"
#include "result_text.h"
#include "throttle.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace boardsuite {

namespace {

volatile sig_atomic_t caught = 0;
int wakePipe[2] = {-1, -1};
// The running session's stop: written once and never read, so every wait that watches it
// (the sampler's, and its tool's) ends at once and stays ended.
volatile sig_atomic_t stopWrite = -1;

void onSignal(int sig) {
  const int saved = errno;
  if (sig != SIGCHLD) {
    caught = sig;
    if (stopWrite >= 0) (void)!write(stopWrite, "x", 1);
  }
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

// A pipe whose read end becomes readable once the session stops.
class StopPipe {
 public:
  StopPipe() {
    if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
    stopWrite = fds_[1];
    shell::endWaitsWhenReadable(fds_[0]);
  }
  ~StopPipe() {
    shell::endWaitsWhenReadable(-1);
    stopWrite = -1;
    for (int fd : fds_)
      if (fd >= 0) close(fd);
  }
  StopPipe(const StopPipe&) = delete;
  StopPipe& operator=(const StopPipe&) = delete;

  void stop() const {
    if (fds_[1] >= 0) (void)!write(fds_[1], "x", 1);
  }
  bool stopped(int waitMs = 0) const {
    pollfd stop{fds_[0], POLLIN, 0};
    return fds_[0] < 0 || poll(&stop, 1, waitMs) > 0;
  }

 private:
  int fds_[2] = {-1, -1};
};

// Asks the firmware for get_throttled at the interval, on a thread of its own, so that a
// tool that is slow or never answers holds up nothing else. A tool that gives no answer
// in its time is said once and not asked again.
class Sampler {
 public:
  Sampler(std::string tool, int interval, double timeLimit, Clock::time_point start, const StopPipe& stop)
      : tool_(std::move(tool)), interval_(interval), timeLimit_(timeLimit), start_(start), stop_(stop) {}
  ~Sampler() { join(); }
  Sampler(const Sampler&) = delete;
  Sampler& operator=(const Sampler&) = delete;

  void start() { thread_ = std::thread([this] { loop(); }); }
  // Once the stop pipe has been written.
  void join() {
    if (thread_.joinable()) thread_.join();
  }

  std::vector<ThrottleReading> readings;
  double cpuSeconds = 0;

 private:
  double now() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

  void loop() {
    double next = 0;
    for (;;) {
      const double wait = next - now();
      if (stop_.stopped(wait > 0 ? static_cast<int>(wait * 1000) + 1 : 0)) return;
      if (now() < next) continue;
      const double at = now();
      FirmwareAnswer answer;
      if (!silent_) answer = askFirmware(tool_, timeLimit_);
      // A wait ended by the stop is no silence of the tool's.
      if (!answer.answered && !silent_ && stop_.stopped()) return;
      if (!answer.answered && !silent_) {
        silent_ = true;
        std::fprintf(stderr,
                     "boardsuite: the firmware tool %s gave no get_throttled answer within %g seconds: "
                     "throttling not measured\n",
                     tool_.c_str(), timeLimit_);
      }
      readings.push_back({at, answer.bits});
      cpuSeconds += answer.cpuSeconds;
      while (next <= at) next += interval_;
    }
  }

  const std::string tool_;
  const int interval_;
  const double timeLimit_;
  const Clock::time_point start_;
  const StopPipe& stop_;
  bool silent_ = false;
  std::thread thread_;
};

class Session {
 public:
  Session(const SessionPlan& plan, const std::string& tool, double toolTimeLimit)
      : plan_(plan), start_(Clock::now()), sampler_(tool, plan.interval, toolTimeLimit, start_, stop_) {
    record_.startedWall = std::time(nullptr);
    record_.firmwareTool = tool;
  }

  SessionRecord run() {
    sampler_.start();
    startMonitor();
    for (const Stage& stage : plan_.stages) {
      if (endingSignalCame()) break;
      runStage(stage);
    }
    stop_.stop();
    sampler_.join();
    record_.throttle = std::move(sampler_.readings);
    record_.samplerCpuSeconds = sampler_.cpuSeconds;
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
    if (record.run.readConsole != nullptr) record.console = child.console(kMostConsole);
  }

  // Planned for twice the session's expected length and two minutes more: it is stopped
  // at the session's end, and ends by itself soon after a session whose end never came.
  void startMonitor() {
    const int samples = (2 * plan_.plannedSeconds() + 120) / plan_.interval + 1;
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
      // A child's end and an ending signal both wake it.
      pause(1);
    }
    // On a stop, all at once: each is asked to end, then each is waited for.
    for (ChildProcess& child : children) child.askToEnd();
    for (ChildProcess& child : children) child.stop();
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (children[i].started()) finish(record_.copies[first + i], children[i], offsets[i]);
    }
  }

  static constexpr double kReadyWaitSeconds = 120;
  // Far more than a whole livloops run writes, with an error note after every line.
  static constexpr std::size_t kMostConsole = 1 << 20;

  const SessionPlan& plan_;
  Clock::time_point start_;
  SessionRecord record_;
  ChildProcess monitor_;
  std::uintmax_t monitorOffset_ = 0;
  StopPipe stop_;
  Sampler sampler_;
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

SessionRecord runSession(const SessionPlan& plan, const std::string& firmwareTool, double toolTimeLimit) {
  Session session(plan, firmwareTool.empty() ? firmware::toolPath() : firmwareTool, toolTimeLimit);
  return session.run();
}

}  // namespace boardsuite
