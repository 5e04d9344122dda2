#include "judge/verdict.h"

#include "programs/result_text.h"

#include <algorithm>
#include <cstring>

namespace boardsuite {

namespace {

std::string firstLine(const std::string& text) {
  const auto end = text.find('\n');
  return end == std::string::npos ? text : text.substr(0, end);
}

// How the program ended, in words, when that was not its normal end.
std::optional<std::string> endingProblem(const CopyRecord& copy, const ProgramResult& result) {
  if (!copy.status) return "did not end";
  if (copy.stoppedHere) {
    return "was stopped by " + copy.stoppedBy + " after " + std::to_string(result.passes.size()) + " passes";
  }
  if (copy.signal == 0 && (*copy.status == 0 || *copy.status == copy.run.endStatus)) return std::nullopt;
  std::string said = copy.signal != 0 ? std::string("died of signal ") + sigabbrev_np(copy.signal)
                                      : "ended with status " + std::to_string(*copy.status);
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
  const double median = n % 2 == 1 ? speeds[n / 2] : (speeds[n / 2 - 1] + speeds[n / 2]) / 2;
  return SpeedRange{speeds.front(), median, speeds.back()};
}

std::optional<std::string> earlyEnd(const CopyRecord& copy, const StageTime& stage) {
  if (stage.lengthAsked <= 0 || copy.endedAt < 0 || copy.stoppedHere || copy.stage != stage.name) return std::nullopt;
  const double ranFor = copy.endedAt - stage.from;
  if (ranFor >= (1 - kEarlyShare) * stage.lengthAsked) return std::nullopt;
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
  verdict.stopped = copy.stoppedHere || (!copy.started && copy.startProblem.empty());
  if (!copy.started) {
    verdict.problems.push_back(copy.startProblem.empty() ? std::string("was not started") : copy.startProblem);
    return verdict;
  }
  ProgramResult result;
  if (!copy.text) {
    verdict.problems.push_back(copy.run.resultsFile + " cannot be read");
  } else if (copy.run.read != nullptr) {
    result = copy.run.read(*copy.text, copy.run.passesAsked);
    for (const std::string& problem : result.problems) verdict.problems.push_back(copy.run.resultsFile + " " + problem);
    if (copy.run.readConsole != nullptr && result.started) {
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
  verdict.speed = speedRange(result.passes);
  return verdict;
}

Verdict judge(const SessionRecord& record) {
  Verdict verdict;
  verdict.interrupted = record.interrupted;
  bool errors = false;
  bool allSound = !record.copies.empty();
  for (const CopyRecord& copy : record.copies) {
    verdict.copies.push_back(judgeCopy(copy));
    errors = errors || verdict.copies.back().errors > 0;
    allSound = allSound && verdict.copies.back().sound();
    for (const StageTime& stage : record.stages)
      if (const auto early = earlyEnd(copy, stage)) verdict.notes.push_back(*early);
  }
  if (!record.monitor.started) {
    verdict.notes.push_back("the monitor Thermwatch did not run: " + record.monitor.startProblem);
  } else if (record.monitor.status && !record.monitor.stoppedHere) {
    verdict.notes.push_back("the monitor Thermwatch ended before the run did");
  }
  verdict.pass = allSound && !record.interrupted;
  verdict.exitStatus = errors ? kErrorReported : verdict.pass ? kSound : kNotMade;
  return verdict;
}

}  // namespace boardsuite
