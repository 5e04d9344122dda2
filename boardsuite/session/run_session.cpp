#include "session/run_session.h"

#include "session/child_process.h"
#include "firmware_tool.h"
#include "install_layout.h"
#include "session/live_outputs.h"
#include "session/live_status.h"
#include "programs/result_text.h"
#include "judge/throttle.h"
#include "judge/timeline.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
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

  void start() {
    thread_ = std::thread([this] {
      loop();
      const std::lock_guard<std::mutex> hold(readingsLock_);
      ended_ = true;
    });
  }
  bool silent() const { return silent_; }
  // Once the stop pipe has been written.
  void join() {
    if (thread_.joinable()) thread_.join();
  }

  std::vector<ThrottleReading> readings;  // the session's own thread: once joined
  double cpuSeconds = 0;
  // The answer samples.csv will give a past moment; false while a question asked at or
  // before it (or the first of all) still waits for its answer.
  bool answerAt(double at, std::optional<unsigned>& bits) const {
    const std::lock_guard<std::mutex> hold(readingsLock_);
    if (!ended_ && (readings.empty() || (readings.back().at <= at && asking_ <= at))) return false;
    bits = throttleAt(readings, at, interval_);
    return true;
  }
  std::string complaint;  // the tool's first answer without the flags
  int complaintStatus = 0;
  // The latest answer, for the status line on the session's own thread: its bits, -1
  // for no answer, -2 before the first.
  std::atomic<long long> latest{-2};
  // The answers so far with each now-flag set.
  std::atomic<int> flagAnswers[4] = {};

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
      if (!silent_) {
        asking(at);
        answer = askFirmware(tool_, timeLimit_);
      }
      // A wait ended by the stop is no silence of the tool's.
      if (!answer.answered && !silent_ && stop_.stopped()) return;
      if (!answer.answered && !silent_) {
        silent_ = true;
        std::fprintf(stderr,
                     "boardsuite: the firmware tool %s gave no get_throttled answer within %g seconds: "
                     "throttling not measured\n",
                     tool_.c_str(), timeLimit_);
      }
      {
        const std::lock_guard<std::mutex> hold(readingsLock_);
        readings.push_back({at, answer.bits});
        asking_ = kNoQuestion;
      }
      if (!answer.bits && complaint.empty() && (!answer.said.empty() || answer.status != 0))
        complaint = answer.said, complaintStatus = answer.status;
      latest = answer.bits ? static_cast<long long>(*answer.bits) : -1;
      for (unsigned bit = 0; bit < 4 && answer.bits; ++bit)
        if ((*answer.bits >> bit) & 1u) ++flagAnswers[bit];
      cpuSeconds += answer.cpuSeconds;
      // A fixed schedule: the n-th question is due at n intervals from the start, however
      // long the ones before took.
      // (one that came too late for its time is left out, not asked late).
      ++due_;
      if (static_cast<double>(due_) * interval_ <= now()) due_ = static_cast<long long>(now() / interval_) + 1;
      next = static_cast<double>(due_) * interval_;
    }
  }

  void asking(double at) {
    const std::lock_guard<std::mutex> hold(readingsLock_);
    asking_ = at;
  }

  const std::string tool_;
  const int interval_;
  const double timeLimit_;
  const Clock::time_point start_;
  const StopPipe& stop_;
  static constexpr double kNoQuestion = 1e300;
  mutable std::mutex readingsLock_;
  double asking_ = kNoQuestion;  // when the question waiting for its answer was asked
  bool ended_ = false;
  std::atomic<bool> silent_{false};
  long long due_ = 0;  // the number of the next question
  std::thread thread_;
};

class Session {
 public:
  Session(const SessionPlan& plan, const std::string& tool, double toolTimeLimit, StatusConsole* console,
          LiveOutputs* outputs)
      : plan_(plan),
        start_(Clock::now()),
        sampler_(tool, plan.interval, toolTimeLimit, start_, stop_),
        toolTimeLimit_(toolTimeLimit),
        console_(console),
        outputs_(outputs) {
    record_.startedWall = std::time(nullptr);
    record_.firmwareTool = tool;
    record_.stagesPlanned = static_cast<int>(plan.stages.size());
    record_.cpufreqMaxMHz = cpufreqMaxMHz();
  }

  SessionRecord run() {
    sampler_.start();
    startMonitor();
    if (plan_.idleSeconds > 0 && !stopping()) {
      phase_ = "idle";
      record_.idleStart = now();
      waitFor(plan_.idleSeconds);
      record_.idleEnd = now();
      noteStop("the idle phase");
    }
    phase_ = "load";
    record_.loadStart = now();
    record_.loadBegan = !stopping();
    for (std::size_t i = 0; i < plan_.stages.size() && !stopping(); ++i) {
      stageNumber_ = static_cast<int>(i) + 1;
      runStage(plan_.stages[i]);
      noteStop("stage " + plan_.stages[i].name + " (" + std::to_string(i + 1) + " of " +
               std::to_string(plan_.stages.size()) + ")");
    }
    record_.loadEnd = now();
    // The cool-down follows a load the temperature limit stopped, as any other; there is
    // none after a load that never began. An interrupted one ends where it was stopped.
    if (plan_.cooldownSeconds > 0 && !endingSignalCame() && record_.loadBegan) {
      phase_ = "cooldown";
      waitFor(plan_.cooldownSeconds);
      noteStop("the cool-down");
      record_.cooldownEnd = now();
    }
    // The board's own full clock, once the load is over; not from a tool that fell silent.
    if (!sampler_.silent() && !endingSignalCame()) record_.armFreqMHz = askArmFreq(record_.firmwareTool, toolTimeLimit_);
    stop_.stop();
    sampler_.join();
    record_.firmwareSaid = sampler_.complaint;
    record_.firmwareStatus = sampler_.complaintStatus;
    record_.samplerCpuSeconds = sampler_.cpuSeconds;
    if (monitor_.started()) {
      monitor_.stop();
      sayMonitorMessages();
      // The samples written since the last look go to the stream too: it holds them all.
      for (const MonitorSample& sample : newSamples()) unsent_.push_back(sample);
      sendSamples();
      finish(record_.monitor, monitor_, monitorOffset_);
    }
    record_.throttle = std::move(sampler_.readings);
    record_.interrupted = endingSignalCame();
    record_.interruptedBy = endingSignal();
    record_.seconds = now();
    if (console_ != nullptr) console_->clear();
    record_.frontendCpuSeconds = cpuSeconds(RUSAGE_SELF);
    return std::move(record_);
  }

 private:
  double now() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

  // Where and when an ending signal stopped the session (it is seen at once).
  void noteStop(const std::string& where) {
    if (!endingSignalCame() || record_.interruptedAt >= 0) return;
    record_.interruptedAt = now();
    record_.interruptedIn = where;
  }

  // An ending signal, or the temperature limit during the load.
  bool stopping() const { return endingSignalCame() || record_.limitAt.has_value(); }

  std::string resultsPath(const ProgramRun& run) const { return plan_.out + "/" + run.resultsFile; }

  std::vector<std::string> command(const ProgramRun& run) const {
    std::vector<std::string> words = plan_.launcher;
    words.push_back(programPath(run.program));
    words.insert(words.end(), run.args.begin(), run.args.end());
    return words;
  }

  // Waits the seconds out with the monitor and the sampler alone (or until a stop).
  void waitFor(double seconds) {
    const double end = now() + seconds;
    while (!endingSignalCame() && now() < end && !(phase_ == "idle" && stopping())) {
      watch();
      pause(std::min(kLookSeconds, end - now()));
    }
  }

  // What the monitor and the running copies appended since the last look: each new
  // sample checked against the limit and shown, each reported error said at once.
  void watch() {
    if (now() < nextLook_) return;
    nextLook_ = now() + kLookSeconds;
    sayMonitorMessages();
    const std::vector<MonitorSample> samples = newSamples();
    for (const MonitorSample& sample : samples) {
      if (sample.celsius && plan_.maxTemp && !record_.limitAt && phase_ != "cooldown" &&
          *sample.celsius >= *plan_.maxTemp) {
        record_.limitAt = record_.monitor.startedAt + sample.seconds;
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
    // Each sample with the copies' passes as they stand once it is read.
    unsent_.insert(unsent_.end(), samples.begin(), samples.end());
    sendSamples();
    if (outputs_ != nullptr && outputs_->metricsDue(now())) outputs_->writeMetrics(liveState());
    if (!samples.empty() && console_ != nullptr) console_->show(view());
  }

  // The monitor's own messages (a source of its readings that gave no answer), each said
  // once as it comes: its samples show that reading as missing from then on.
  void sayMonitorMessages() {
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

  // The monitor's samples appended since the last look.
  std::vector<MonitorSample> newSamples() {
    std::vector<MonitorSample> samples;
    if (!monitor_.started() || record_.monitor.startedAt < 0 || !monitorTail_.grew()) return samples;
    for (const std::string& line : monitorTail_.newLines()) {
      const auto sample = readMonitorLine(line);
      if (!sample) continue;
      samples.push_back(*sample);
      latestSample_ = sample;
      if (sample->celsius && (!peakCelsius_ || *sample->celsius > *peakCelsius_)) peakCelsius_ = sample->celsius;
    }
    return samples;
  }

  // Each sample as the row samples.csv will have (but for the copies' speeds, their
  // latest passes: a pass's speed is known at its end), in order, each once the firmware's
  // answer for its moment is in.
  void sendSamples() {
    while (!unsent_.empty() && outputs_ != nullptr && outputs_->wantsSamples()) {
      const double at = record_.monitor.startedAt + unsent_.front().seconds;
      LiveState state = liveState();
      if (!sampler_.answerAt(at, state.throttle)) return;
      momentOf(at, state);
      state.celsius = unsent_.front().celsius;
      state.armMHz = unsent_.front().armMHz;
      outputs_->writeSample(at, state);
      unsent_.pop_front();
    }
    unsent_.clear();
  }

  // The phase and stage of a moment as samples.csv gives them, from the phases so far:
  // what comes before the load (the programs starting) is rest, what comes after it
  // cool-down.
  void momentOf(double at, LiveState& state) const {
    state.stage.clear();
    if (record_.loadStart < 0 || at < record_.loadStart ||
        (record_.idleStart && at >= *record_.idleStart && at < record_.idleEnd.value_or(at + 1))) {
      state.phase = "idle";
    } else if (record_.loadEnd >= 0 && at > record_.loadEnd) {
      state.phase = "cooldown";
    } else {
      state.phase = "load";
      for (std::size_t i = 0; i < record_.stages.size() && state.stage.empty(); ++i) {
        const StageTime& stage = record_.stages[i];
        const bool running = stageRunning_ && i + 1 == record_.stages.size();
        if (at >= stage.from && (running || at <= stage.to)) state.stage = stage.name;
      }
    }
  }

  LiveState liveState() const {
    LiveState state;
    state.command = outputs_->command;
    state.label = outputs_->label;
    state.phase = phase_;
    if (phase_ == "load" && stageNumber_ > 0) state.stage = plan_.stages[stageNumber_ - 1].name;
    if (latestSample_) {
      state.celsius = latestSample_->celsius;
      state.armMHz = latestSample_->armMHz;
    }
    state.peakCelsius = peakCelsius_;
    const long long bits = sampler_.latest;
    if (bits >= 0) state.throttle = static_cast<unsigned>(bits);
    for (int bit = 0; bit < 4; ++bit) state.flagSeconds[bit] = sampler_.flagAnswers[bit] * plan_.interval;
    state.copies = liveCopies_;
    state.wallTime = std::time(nullptr);
    return state;
  }

  StatusView view() const {
    StatusView view;
    view.phase = phase_;
    view.elapsed = now();
    const double inPhase = now() - phaseStart();
    if (phase_ == "idle") {
      view.remaining = plan_.idleSeconds - inPhase + plan_.plannedSeconds() + plan_.cooldownSeconds;
    } else if (phase_ == "load") {
      view.stage = stageNumber_ > 0 ? plan_.stages[stageNumber_ - 1].name : "";
      view.stageNumber = stageNumber_;
      view.stageCount = static_cast<int>(plan_.stages.size());
      double left = plan_.cooldownSeconds;
      for (std::size_t i = stageNumber_; i < plan_.stages.size(); ++i) left += plan_.stages[i].plannedSeconds;
      if (stageNumber_ > 0)
        left += std::max(0.0, plan_.stages[stageNumber_ - 1].plannedSeconds - (now() - stageStart_));
      view.remaining = left;
    } else {
      view.remaining = plan_.cooldownSeconds - inPhase;
    }
    view.remaining = std::max(0.0, view.remaining);
    if (latestSample_) {
      view.celsius = latestSample_->celsius;
      view.armMHz = latestSample_->armMHz;
    }
    const long long bits = sampler_.latest;
    view.throttlingMeasured = bits != -1;
    if (bits >= 0) view.throttle = static_cast<unsigned>(bits);
    std::vector<double> speeds;
    std::string unit;
    for (const CopyWatch& copy : watches_) {
      if (copy.latestSpeed()) speeds.push_back(*copy.latestSpeed()), unit = copy.unit();
    }
    std::sort(speeds.begin(), speeds.end());
    if (!speeds.empty()) {
      const std::size_t n = speeds.size();
      view.speed = StageSpeed{n % 2 ? speeds[n / 2] : (speeds[n / 2 - 1] + speeds[n / 2]) / 2, unit};
    }
    return view;
  }

  double phaseStart() const {
    if (phase_ == "idle") return record_.idleStart.value_or(0);
    if (phase_ == "load") return record_.loadStart;
    return record_.loadEnd;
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
    while (!stopping() && now() < deadline) {
      const auto text = readFrom(resultsPath(record.run), offset);
      if (text && contains(*text, record.run.readyText)) break;
      // The console shows the same banner, also where the results file cannot hold it.
      if (contains(child.console(), record.run.readyText)) break;
      if (child.ended()) break;
      watch();
      pause(0.02);
    }
    record.startedAt = now();
    return true;
  }

  void finish(CopyRecord& record, ChildProcess& child, std::uintmax_t offset) {
    record.status = child.status();
    record.signal = child.signal();
    record.stoppedHere = child.stoppedHere();
    if (record_.limitAt && !endingSignalCame()) record.stoppedBy = "the temperature limit";
    record.complaints = child.complaints();
    record.text = readFrom(resultsPath(record.run), offset);
    if (record.run.readConsole != nullptr) record.console = child.console(kMostConsole);
  }

  // Planned for twice the session's expected length and two minutes more: it is stopped
  // at the session's end, and ends by itself soon after a session whose end never came.
  void startMonitor() {
    const int samples = (2 * plan_.totalSeconds() + 120) / plan_.interval + 1;
    record_.monitor.run = monitorRun(samples, plan_.interval);
    record_.monitor.stage = "monitor";
    monitorTail_.from(resultsPath(record_.monitor.run), sizeOf(resultsPath(record_.monitor.run)));
    launch(record_.monitor, monitor_, monitorOffset_);
  }

  void runStage(const Stage& stage) {
    stageStart_ = now();
    record_.stages.push_back({stage.name, stageStart_, stageStart_});
    stageRunning_ = true;
    std::vector<ChildProcess> children(stage.copies.size());
    std::vector<std::uintmax_t> offsets(stage.copies.size(), 0);
    const std::size_t first = record_.copies.size();
    watches_.clear();
    watchSlots_.clear();
    for (std::size_t i = 0; i < stage.copies.size(); ++i) {
      CopyRecord record;
      record.run = stage.copies[i];
      record.stage = stage.name;
      record_.copies.push_back(record);
      liveCopies_.push_back({stage.name, stage.copies[i].label, "", std::nullopt, 0});
      if (stopping()) continue;
      if (launch(record_.copies.back(), children[i], offsets[i])) {
        watches_.emplace_back(stage.copies[i], resultsPath(stage.copies[i]), offsets[i]);
        watchSlots_.push_back(liveCopies_.size() - 1);
      }
    }
    for (;;) {
      bool anyRunning = false;
      for (ChildProcess& child : children) anyRunning = (!child.ended() && child.started()) || anyRunning;
      if (!anyRunning || stopping()) break;
      watch();
      // A child's end and an ending signal both wake it.
      pause(kLookSeconds);
    }
    // On a stop, all at once: each is asked to end, then each is waited for.
    for (ChildProcess& child : children) child.askToEnd();
    for (ChildProcess& child : children) child.stop();
    watch();
    watches_.clear();
    watchSlots_.clear();
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (children[i].started()) finish(record_.copies[first + i], children[i], offsets[i]);
    }
    record_.stages.back().to = now();
    stageRunning_ = false;
  }

  static constexpr double kReadyWaitSeconds = 120;
  // How often the files are looked at: a sample is shown within this of its writing.
  static constexpr double kLookSeconds = 0.25;
  // Far more than a whole livloops run writes, with an error note after every line.
  static constexpr std::size_t kMostConsole = 1 << 20;

  const SessionPlan& plan_;
  Clock::time_point start_;
  SessionRecord record_;
  ChildProcess monitor_;
  std::uintmax_t monitorOffset_ = 0;
  std::size_t monitorSaid_ = 0;  // how much of the monitor's standard error was looked at
  StopPipe stop_;
  Sampler sampler_;
  double toolTimeLimit_;
  StatusConsole* console_;
  LiveOutputs* outputs_;
  FileTail monitorTail_;
  std::optional<MonitorSample> latestSample_;
  std::deque<MonitorSample> unsent_;  // read, not in the stream yet
  std::vector<CopyWatch> watches_;
  std::vector<std::size_t> watchSlots_;  // each watch's copy in liveCopies_
  std::vector<LiveCopy> liveCopies_;     // every copy started so far, earlier stages' too
  std::optional<double> peakCelsius_;
  std::string phase_ = "load";
  int stageNumber_ = 0;
  double stageStart_ = 0;
  bool stageRunning_ = false;
  double nextLook_ = 0;
};

}  // namespace

int cpufreqMaxMHz(const std::string& root) {
  std::FILE* file = std::fopen((root + "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq").c_str(), "r");
  if (file == nullptr) return 0;
  long long khz = 0;
  const bool read = std::fscanf(file, "%lld", &khz) == 1;
  std::fclose(file);
  // kHz: no processor's full clock lies outside 1 MHz to 100 GHz.
  return read && khz >= 1000 && khz <= 100000000 ? static_cast<int>(khz / 1000) : 0;
}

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

SessionRecord runSession(const SessionPlan& plan, const std::string& firmwareTool, double toolTimeLimit,
                         StatusConsole* console, LiveOutputs* outputs) {
  Session session(plan, firmwareTool.empty() ? firmware::toolPath() : firmwareTool, toolTimeLimit, console,
                  outputs);
  return session.run();
}

}  // namespace boardsuite
