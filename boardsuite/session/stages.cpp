// The session's stages one after another: each stage's copies started one by one, once
// the one before has written its banner, watched until all have ended (or a stop comes),
// then stopped together and read back; and the monitor, started first.
#include "session/session.h"

#include "judge/verdict.h"
#include "programs/result_text.h"
#include "session/run_session.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace boardsuite {

std::vector<std::string> Session::command(const ProgramRun& run) const {
  std::vector<std::string> words = plan_.launcher;
  words.push_back(programPath(run.program));
  words.insert(words.end(), run.args.begin(), run.args.end());
  return words;
}

bool Session::launch(CopyRecord& record, ChildProcess& child, std::uintmax_t& offset) {
  offset = sizeOf(resultsPath(record.run));
  if (!child.start(command(record.run), plan_.out)) {
    record.startProblem = "cannot start " + programPath(record.run.program) + ": " + std::strerror(errno);
    return false;
  }
  record.started = true;
  kernel_.addOwnProcess(child.pid());
  const double deadline = now() + kReadyWaitSeconds;
  while (!stopping() && now() < deadline) {
    const auto text = readFrom(resultsPath(record.run), offset);
    if (text && contains(*text, record.run.readyText)) break;
    // The console shows the same banner, also where the results file cannot hold it.
    if (contains(child.console(), record.run.readyText)) break;
    if (child.ended()) break;
    if (&child != &monitor_) keepMonitor();
    watch_.look();
    pauseUntilSignal(0.02);
  }
  record.startedAt = now();
  return true;
}

void Session::finish(CopyRecord& record, ChildProcess& child, std::uintmax_t offset) {
  record.status = child.status();
  record.signal = child.signal();
  record.stoppedHere = child.stoppedHere();
  if (record.endedAt < 0) record.endedAt = now();
  if (record_.limitAt && !endingSignalCame()) record.stoppedBy = "the temperature limit";
  record.complaints = child.complaints();
  record.text = readFrom(resultsPath(record.run), offset);
  if (record.run.readConsole != nullptr) record.console = child.console(kMostConsole);
}

void Session::startMonitor() {
  const int samples = (2 * plan_.totalSeconds() + 120) / plan_.interval + 1;
  CopyRecord& run = monitorNow();
  run.run = monitorRun(samples, plan_.interval);
  run.stage = "monitor";
  watch_.followMonitor(resultsPath(run.run));
  monitorFinished_ = false;
  if (launch(run, monitor_, monitorOffset_)) watch_.monitorStarted(run.startedAt);
}

void Session::keepMonitor() {
  if (monitorFinished_ || !monitor_.started() || !monitor_.ended()) return;
  // Its last samples first, checked against the limit as any.
  watch_.look(true);
  CopyRecord& ended = monitorNow();
  finish(ended, monitor_, monitorOffset_);
  monitorFinished_ = true;
  if (endingSignalCame() || !ended.text || readMonitorLog(*ended.text).samples.empty()) return;
  record_.monitorRestarts.emplace_back();
  monitor_ = ChildProcess();
  startMonitor();
}

void Session::look() {
  keepMonitor();
  watch_.look();
}

void Session::noteEnd(CopyRecord& record, ChildProcess& child, std::uintmax_t offset) {
  if (record.endedAt >= 0) return;
  record.endedAt = now();
  finish(record, child, offset);
  watch_.copyEnded(record.run);
  const auto early = earlyEnd(record, record_.stages.back());
  if (early && console_ != nullptr) console_->say(" " + *early);
}

void Session::runStage(const Stage& stage) {
  progress_.stageStart = now();
  record_.stages.push_back({stage.name, progress_.stageStart, progress_.stageStart,
                            static_cast<double>(stage.lengthAsked)});
  progress_.stageRunning = true;
  std::vector<ChildProcess> children(stage.copies.size());
  std::vector<std::uintmax_t> offsets(stage.copies.size(), 0);
  const std::size_t first = record_.copies.size();
  watch_.endStage();
  for (std::size_t i = 0; i < stage.copies.size(); ++i) {
    CopyRecord record;
    record.run = stage.copies[i];
    record.stage = stage.name;
    record_.copies.push_back(record);
    watch_.addCopy(stage.name, stage.copies[i]);
    if (stopping()) continue;
    if (launch(record_.copies.back(), children[i], offsets[i])) {
      watch_.watchCopy(stage.copies[i], resultsPath(stage.copies[i]), offsets[i]);
    }
  }
  // A stage of one length (mix) ends there, every copy still running stopped together.
  const double lengthEnd = progress_.stageStart + stage.lengthAsked;
  bool atLength = false;
  for (;;) {
    bool anyRunning = false;
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (!children[i].started()) continue;
      anyRunning = !children[i].ended() || anyRunning;
      if (children[i].ended() && !stopping()) noteEnd(record_.copies[first + i], children[i], offsets[i]);
    }
    if (!anyRunning || stopping()) break;
    atLength = stage.lengthAsked > 0 && now() >= lengthEnd;
    if (atLength) break;
    look();
    // A child's end and an ending signal both wake it.
    pauseUntilSignal(stage.lengthAsked > 0 ? std::min(SessionWatch::kLookSeconds, lengthEnd - now())
                                           : SessionWatch::kLookSeconds);
  }
  // On a stop, all at once: each is asked to end, then each is waited for.
  for (ChildProcess& child : children) child.askToEnd();
  for (ChildProcess& child : children) child.stop();
  watch_.look();
  watch_.endStage();
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (!children[i].started()) continue;
    finish(record_.copies[first + i], children[i], offsets[i]);
    record_.copies[first + i].stoppedAtLength = atLength && children[i].stoppedHere();
  }
  record_.stages.back().to = now();
  progress_.stageRunning = false;
}

}  // namespace boardsuite
