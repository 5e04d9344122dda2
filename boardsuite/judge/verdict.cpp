/*
 * Turns the session's record into one verdict: judge passes each copy to judgeCopy, gathers the
 * notes and sets the pass flag and exit status. judgeCopy lets the copy's own reader parse its
 * results file, then the console reader add to that result, and puts what endingProblem says of
 * the process first among the problems. A copy is sound only without errors and problems, so one
 * problem on one copy fails the session. Notes change neither the pass flag nor the exit status.
 */
#include "judge/verdict.h"

#include "judge/cooling.h"
#include "programs/result_text.h"

#include <algorithm>
#include <csignal>
#include <cstring>

namespace boardsuite {

namespace {

std::string firstLine(const std::string& text) {
  const auto end = text.find('\n');
  return end == std::string::npos ? text : text.substr(0, end);
}

// How the program ended, in words, when that was not its normal end.
std::optional<std::string> endingProblem(const CopyRecord& copy, const ProgramResult& result) {
  // This has to come first: the tests further down dereference the status.
  if (!copy.status) return "did not end";
  // Tested before stoppedHere, so that a stop at the length counts as a normal end whatever the
  // status, unless it took SIGKILL.
  if (copy.stoppedAtLength) {
    if (copy.signal == SIGKILL) return std::string("did not end when stopped at the length: killed");
    return std::nullopt;
  }
  if (copy.stoppedHere) {
    return "was stopped by " + copy.stoppedBy + " after " + std::to_string(result.passes.size()) + " passes";
  }
  // A program may have a second status that still counts as a normal end: cardcheck sets endStatus
  // to 1, so its exit with 1 is no problem here.
  if (copy.signal == 0 && (*copy.status == 0 || *copy.status == copy.run.endStatus)) return std::nullopt;
  std::string said = copy.signal != 0 ? std::string("died of signal ") + sigabbrev_np(copy.signal)
                                      : "ended with status " + std::to_string(*copy.status);
  // The program's own explanation wins; failing that, a signal stands alone, and a plain status
  // gets the first line of the complaints.
  const std::string known = copy.run.explainEnd != nullptr ? copy.run.explainEnd(copy.complaints) : "";
  if (!known.empty()) return said + ": " + known;
  if (copy.signal != 0) return said;
  const std::string complaint = firstLine(copy.complaints);
  return complaint.empty() ? said : said + " (" + complaint + ")";
}

}  // namespace

std::optional<SpeedRange> speedRange(const std::vector<Pass>& passes) {
  if (passes.empty()) return std::nullopt;
  std::vector<double> speeds;
  for (const Pass& pass : passes) speeds.push_back(pass.speed);
  std::sort(speeds.begin(), speeds.end());
  const std::size_t n = speeds.size();
  // An even count has no middle value, so the two around the middle are averaged: 10, 20, 30, 40
  // gives (20 + 30) / 2 = 25.
  const double median = n % 2 == 1 ? speeds[n / 2] : (speeds[n / 2 - 1] + speeds[n / 2]) / 2;
  return SpeedRange{speeds.front(), median, speeds.back()};
}

std::optional<std::string> earlyEnd(const CopyRecord& copy, const StageTime& stage) {
  if (stage.lengthAsked <= 0 || copy.endedAt < 0 || copy.stoppedHere || copy.stage != stage.name) return std::nullopt;
  const double ranFor = copy.endedAt - stage.from;
  // Both times count from the session's start, so the stage's start is taken off. With 60 s asked
  // the bound is 0.75 * 60 = 45: a copy that ran 14 s goes on to the next test, one that ran 45 s
  // gives no note.
  if (ranFor >= (1 - kEarlyShare) * stage.lengthAsked) return std::nullopt;
  // Its whole planned work done, it went to its end: no failure to say.
  if (judgeCopy(copy).sound()) return std::nullopt;
  return copy.run.label + " ended early: after " + minutesText(ranFor) + " of the " + minutesText(stage.lengthAsked) +
         " asked";
}

CopyVerdict judgeCopy(const CopyRecord& copy) {
  CopyVerdict verdict;
  verdict.label = copy.run.label;
  verdict.stage = copy.stage;
  verdict.load = copy.run.load;
  verdict.passesDiffer = copy.run.passesDiffer;
  verdict.endedAt = copy.endedAt;
  verdict.resultsFile = copy.run.resultsFile;
  verdict.startedAt = copy.startedAt;
  // A copy left unstarted without a reason of its own was held back by the stop.
  // One stopped at the length was meant to be: it ran its whole share.
  verdict.stopped = (copy.stoppedHere && !copy.stoppedAtLength) || (!copy.started && copy.startProblem.empty());
  if (!copy.started) {
    verdict.problems.push_back(copy.startProblem.empty() ? std::string("was not started") : copy.startProblem);
    return verdict;
  }
  ProgramResult result;
  if (!copy.text) {
    verdict.problems.push_back(copy.run.resultsFile + " cannot be read");
  } else if (copy.run.read != nullptr) {
    result = copy.run.read(*copy.text, copy.run.passesAsked);
    // Stopped at the length, a run whose lines are whole is complete up to its last
    // pass: the closing line it never reached is no fault, and the partial pass it was in
    // wrote no line to be counted.
    if (copy.stoppedAtLength && result.endLineMissing) {
      // pop_back drops whatever problem is last, so a reader may set endLineMissing only when the
      // missing End line is the problem it added last.
      result.problems.pop_back();
      result.passesExpected = 0;
    }
    for (const std::string& problem : result.problems) verdict.problems.push_back(copy.run.resultsFile + " " + problem);
    if (copy.run.readConsole != nullptr && result.started) {
      // The problems up to here are already in the verdict with the file's name before them; only
      // those the console reader adds are copied now, without that name.
      const std::size_t fromFile = result.problems.size();
      copy.run.readConsole(copy.console, result);
      for (std::size_t i = fromFile; i < result.problems.size(); ++i) verdict.problems.push_back(result.problems[i]);
    }
  }
  if (const auto ending = endingProblem(copy, result)) verdict.problems.insert(verdict.problems.begin(), *ending);
  verdict.unit = result.unit;
  verdict.passes = static_cast<int>(result.passes.size());
  verdict.passesExpected = result.passesExpected;
  verdict.errors = result.errors;
  verdict.errorLines = result.errorLines;
  verdict.passList = result.passes;
  // Taken after the console reader has run, since a reader such as that of livloops fills in the
  // speeds of the passes there.
  verdict.speed = speedRange(result.passes);
  return verdict;
}

Verdict judge(const SessionRecord& record) {
  Verdict verdict;
  verdict.interrupted = record.interrupted;
  bool errors = false;
  // A session without copies starts as not sound, so it cannot pass.
  bool allSound = !record.copies.empty();
  for (const CopyRecord& copy : record.copies) {
    verdict.copies.push_back(judgeCopy(copy));
    errors = errors || verdict.copies.back().errors > 0;
    allSound = allSound && verdict.copies.back().sound();
    // Stages of another name give nothing, as earlyEnd compares the name with the copy's stage.
    for (const StageTime& stage : record.stages)
      if (const auto early = earlyEnd(copy, stage)) verdict.notes.push_back(*early);
  }
  if (!record.monitor.started)
    verdict.notes.push_back("the monitor Thermwatch did not run: " + record.monitor.startProblem);
  // Each run of it that ended by itself, and the one that followed, on the load's clock.
  Phases clock;
  clock.loadBegan = record.loadBegan && record.loadStart >= 0;
  clock.loadStart = std::max(0.0, record.loadStart);
  // Run 0 is the first monitor and run i is restart i - 1, so monitorRestarts[i] is the run that
  // followed it. With two restarts i goes 0, 1, 2, and run 2 has no follower.
  for (std::size_t i = 0; i < record.monitorRestarts.size() + 1; ++i) {
    const CopyRecord& run = i == 0 ? record.monitor : record.monitorRestarts[i - 1];
    if (!run.started || !run.status || run.stoppedHere) continue;
    std::string note = "the monitor Thermwatch ended before the run did, at " + momentText(clock, run.endedAt, true) +
                       " (" +
                       (run.signal != 0 ? std::string("died of signal ") + sigabbrev_np(run.signal)
                                        : "ended with status " + std::to_string(*run.status)) +
                       ")";
    if (i < record.monitorRestarts.size()) {
      const CopyRecord& again = record.monitorRestarts[i];
      note += again.started ? ": started again at " + momentText(clock, again.startedAt, true)
                            : ": could not be started again: " + again.startProblem;
    }
    verdict.notes.push_back(note);
  }
  verdict.pass = allSound && !record.interrupted;
  // Reported errors outrank the rest: an interrupted session with one error exits with 1, without
  // errors it exits with 2.
  verdict.exitStatus = errors ? kErrorReported : verdict.pass ? kSound : kNotMade;
  return verdict;
}

}  // namespace boardsuite
