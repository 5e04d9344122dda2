#include "judge/outcome.h"

#include "judge/card_verdict.h"
#include "judge/kernel_lines.h"
#include "judge/throttle.h"
#include "programs/result_text.h"
#include "results_file.h"

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace boardsuite {

namespace {

// Why the firmware tool gave no flags, where it said anything or failed.
std::string toolComplaint(const SessionReport& report) {
  const SessionRecord& record = report.record;
  // Empty text tells the callers that the tool neither spoke nor failed, and they then say that it
  // gave no answer.
  if (record.firmwareSaid.empty() && record.firmwareStatus == 0) return "";
  return firmwareWords(record.firmwareTool, record.firmwareSaid, record.firmwareStatus);
}

}  // namespace

// "8:00" for the load's length; "0:25 measured, 0:20 not measured" where answers are missing.
std::string ofTheLoad(const SessionReport& report, const LoadThrottling& load) {
  const double seconds = report.phases.loadEnd - report.phases.loadStart;
  // The printed texts are compared, not the seconds, so a gap too short to show in this format is
  // not mentioned.
  if (minutesText(load.unmeasured) == minutesText(0)) return minutesText(seconds);
  return minutesText(std::max(0.0, seconds - load.unmeasured)) + " measured, " + minutesText(load.unmeasured) +
         " not measured";
}

LoadThrottling loadThrottling(const std::vector<ThrottleReading>& throttle, const Phases& phases, int interval) {
  LoadThrottling load;
  std::vector<double> times;
  for (const ThrottleReading& reading : throttle) times.push_back(reading.at);
  // The load's ends as answers an interval outside it, once the flags were asked at all: a
  // tool that fell silent on the way leaves the rest of the load unmeasured too.
  if (!times.empty() && phases.loadBegan && phases.loadEnd > phases.loadStart) {
    times.push_back(phases.loadStart - interval);
    times.push_back(phases.loadEnd + interval);
    std::sort(times.begin(), times.end());
  }
  // Time no answer stands for is unknown, not unthrottled.
  load.unmeasured = gapSeconds(sampleGaps(times, interval), phases.loadStart, phases.loadEnd);
  for (const ThrottleReading& reading : throttle) {
    const bool inLoad = reading.at >= phases.loadStart && reading.at <= phases.loadEnd;
    if (!reading.bits) {
      if (inLoad) load.unmeasured += std::min<double>(interval, phases.loadEnd - reading.at);
      continue;
    }
    load.read = load.read || inLoad;
    const unsigned bits = *reading.bits;
    if (bits & (1u | (1u << kSinceBootShift))) load.underVoltageSeen = true;
    if (bits & 1u) load.underVoltageNow = true;
    if (reading.at < phases.loadStart || reading.at > phases.loadEnd || !throttledNow(bits)) continue;
    // An answer stands for the interval after it, the load's end at most.
    const double seconds = std::min<double>(interval, phases.loadEnd - reading.at);
    load.seconds += seconds;
    load.nowBits |= bits & 0xFu;
    for (unsigned bit = 0; bit < 4; ++bit)
      if ((bits >> bit) & 1u) load.flagSeconds[bit] += seconds;
  }
  return load;
}

LoadThrottling loadThrottling(const SessionReport& report) {
  return loadThrottling(report.record.throttle, report.phases, report.request.interval);
}

double loadTemperatureUnmeasured(const SessionReport& report) {
  const Phases& phases = report.phases;
  if (!phases.loadBegan) return 0;
  double seconds = gapSeconds(report.unsampled, phases.loadStart, phases.loadEnd);
  for (const TimelineSample& sample : report.samples)
    if (!sample.celsius && sample.at >= phases.loadStart && sample.at <= phases.loadEnd)
      seconds += std::min<double>(report.request.interval, phases.loadEnd - sample.at);
  return seconds;
}

namespace {

std::string throttledWords(const LoadThrottling& load, unsigned bits) {
  std::string flags;
  for (const ThrottleFlag& flag : kThrottleFlags)
    if ((bits >> flag.bit) & 1u && load.flagSeconds[flag.bit] > 0)
      flags += (flags.empty() ? "" : ", ") + std::string(flag.name) + " " + minutesText(load.flagSeconds[flag.bit]);
  return flags;
}

// A moment on the load's clock and the wall's. named: the clock said after it too.
std::string momentWords(const SessionReport& report, double at, bool named = false) {
  return momentText(report.phases, at, named) + " (" +
         std::string(utcText(report.record.startedWall, at).c_str() + 11, 8) + " UTC)";
}

// "--min-input-volts 4.80 V: the input was below 4.80 V for 2:45 of the load, from 0:15
// (10:31:20 UTC); lowest 4.62 V at 1:00 (10:32:05 UTC), 0.46 V below its 5.08 V at rest":
// how long and how far, not only how low.
std::string belowLimitWords(const SessionReport& report, double limit) {
  const PowerFigures& power = report.power;
  const BelowLimit below = inputBelow(report.record.power, report.phases, report.request.interval, limit);
  char words[320];
  std::snprintf(words, sizeof words, "--min-input-volts %.2f V: the input was below %.2f V for %s of the load, from %s; "
                "lowest %.2f V at %s", limit, limit, minutesText(below.seconds).c_str(),
                momentWords(report, below.from.value_or(0)).c_str(), power.inputVoltsMin.value_or(0),
                momentWords(report, power.inputVoltsMinAt.value_or(0)).c_str());
  std::string text = words;
  if (power.inputVoltsSag && power.inputVoltsIdle) {
    std::snprintf(words, sizeof words, ", %.2f V below its %.2f V at rest", *power.inputVoltsSag, *power.inputVoltsIdle);
    text += words;
  }
  return text + " (times from " + clockOrigin(report.phases) + ")";
}

// "stopped by Ctrl-C at 1:10 into the load (10:31:15 UTC) in stage mix (1 of 1)": an
// interruption said beside a failure, which otherwise hides it.
std::string stopWords(const SessionReport& report) {
  const double at = report.record.interruptedAt >= 0 ? report.record.interruptedAt : report.record.seconds;
  const std::string by = report.record.interruptedBy == SIGTERM ? "SIGTERM" : "Ctrl-C";
  const std::string where = report.record.interruptedIn.empty() ? "" : " in " + report.record.interruptedIn;
  return "by " + by + " at " + momentWords(report, at, true) + where;
}

}  // namespace

Outcome outcome(const SessionReport& report, bool writeFailed) {
  Outcome result;
  const Verdict& verdict = report.verdict;
  const LoadThrottling load = loadThrottling(report);
  int errors = 0;
  bool allSound = !verdict.copies.empty();
  bool cutShort = false;
  for (const CopyVerdict& copy : verdict.copies) {
    errors += copy.errors;
    allSound = allSound && copy.sound();
    cutShort = cutShort || copy.cutShort();
  }
  const std::string notToItsEnd = "a program did not run to its end";
  std::vector<std::string> failures;
  if (errors > 0) failures.push_back(std::to_string(errors) + (errors == 1 ? " error" : " errors") + " reported");
  // Said beside whatever else failed: a gate's FAIL must not hide a copy that died.
  if (cutShort) failures.push_back(notToItsEnd);
  if (report.record.limitAt) {
    const std::string where = report.phases.loadBegan ? "" : " in the idle phase";
    char words[200];
    std::snprintf(words, sizeof words, "the temperature limit of %.1f C was reached at %s%s, %.1f C: %s",
                  report.request.maxTemp.value_or(0), momentWords(report, *report.record.limitAt, true).c_str(),
                  where.c_str(), report.record.limitCelsius.value_or(0),
                  report.phases.loadBegan ? "the load was stopped" : "the load never started");
    failures.push_back(words);
  }
  const unsigned failOn = report.request.failOn;
  const unsigned failing = load.nowBits & failOn & ~kFailOnUnderVoltage;
  if (failing != 0) failures.push_back("--fail-on: " + throttledWords(load, failing) + " during the load");
  // mix's own gate judges this session's supply: a since-boot flag alone may be a dip from
  // before it, which is said in the notes instead.
  const bool underVoltageGated =
      (failOn & kFailOnUnderVoltage) && (load.underVoltageNow || !report.request.failOnByDefault);
  if (underVoltageGated && load.underVoltageSeen)
    failures.push_back(std::string("--fail-on: under-voltage seen") + (load.underVoltageNow ? "" : " (since boot)"));
  // A gate that could not look passes nothing; mix's own gate, not asked, is only there
  // for a board that gives the flags.
  if (failOn != 0 && !load.read && report.phases.loadBegan && !verdict.interrupted &&
      !report.request.failOnByDefault) {
    const std::string why = toolComplaint(report);
    failures.push_back("--fail-on: the throttling flags could not be read during the load: " +
                       (!why.empty() ? why : "the firmware tool " + report.record.firmwareTool + " gave no answer"));
  }
  for (std::string& failure : kernelFailures(report)) failures.push_back(std::move(failure));
  if (report.record.card)
    for (std::string& failure : cardFailures(*report.record.card, report.request.failOnCardClass))
      failures.push_back(std::move(failure));
  std::string inputUnknown;
  if (const auto limit = report.request.minInputVolts) {
    const PowerFigures& power = report.power;
    if (power.inputVoltsMin && *power.inputVoltsMin < *limit) {
      failures.push_back(belowLimitWords(report, *limit));
    } else if (!power.inputReadInLoad && report.phases.loadBegan && !verdict.interrupted) {
      // As --fail-on's: a limit that could not look passes nothing.
      const std::string& why = report.record.inputVoltsProblem;
      failures.push_back("--min-input-volts: the input volts could not be read during the load: " +
                         (!why.empty() ? why : "the firmware tool " + report.record.firmwareTool + " gave no answer"));
    } else if (const double unmeasured =
                   inputVoltsUnmeasured(report.record.power, report.phases, report.request.interval);
               minutesText(unmeasured) != minutesText(0)) {
      // A limit that looked for part of the load says how much it could not.
      inputUnknown = minutesText(unmeasured) + " of the load's input volts not measured";
    }
  }
  const std::string supply = std::string("under-voltage seen") + (load.underVoltageNow ? "" : " (since boot)") +
                             ": a supply problem, the power supply or its cable gives too little";
  const std::string unknown = minutesText(load.unmeasured) == minutesText(0)
                                  ? std::string()
                                  : minutesText(load.unmeasured) + " of the load's throttling not measured";
  // A limit that could not look for part of the load says how much.
  const double unsampled = report.request.maxTemp && !report.record.limitAt ? loadTemperatureUnmeasured(report) : 0;
  const std::string unlooked = minutesText(unsampled) == minutesText(0)
                                   ? std::string()
                                   : minutesText(unsampled) + " of the load's temperature not measured";

  const bool failed = failures.size() > (cutShort ? 1u : 0u);
  if (failed) {
    // A failure found before a stop still fails the board, and says the stop beside it:
    // the copies' short counts are the stop's.
    if (verdict.interrupted) failures.push_back("stopped " + stopWords(report) + ": the files are partial");
    // A program's own error is the board's fault found (1); a gate or limit failed beside a
    // copy that could not run to its end is a run that could not be made (2).
    result = {"FAIL", failures, cutShort && errors == 0 ? kNotMade : kErrorReported};
  } else if (verdict.interrupted) {
    result = {"INTERRUPTED",
              {stopWords(report) + "; the partial files are in " + report.request.out + ", each copy's detail in " +
               kSummaryFile},
              kInterrupted};
  } else if (!allSound || !verdict.pass) {
    result = {"FAIL", {notToItsEnd}, verdict.exitStatus == kSound ? kNotMade : verdict.exitStatus};
  } else if (report.samples.empty()) {
    // Nothing of the board was measured: the load ran, but no figure says how it bore it.
    result = {"FAIL", {"the monitor Thermwatch gave no samples: the board was not measured"}, kNotMade};
  } else if (load.seconds > 0) {
    result = {"PASS-THROTTLED",
              {"throttled for " + minutesText(load.seconds) + " of the load's " + ofTheLoad(report, load) + ": " +
               throttledWords(load, load.nowBits)},
              kSound};
    if (!unlooked.empty()) result.reasons.push_back(unlooked);
  } else {
    result = {"PASS", {}, kSound};
    if (report.throttlingAvailable && !unknown.empty()) result.reasons.push_back(unknown);
    if (!unlooked.empty()) result.reasons.push_back(unlooked);
  }
  if (!inputUnknown.empty() && (result.word == "PASS" || result.word == "PASS-THROTTLED"))
    result.reasons.push_back(inputUnknown);
  // Samples with no temperature in any: a pass that cannot say how hot the board ran.
  const bool noTemperature = std::none_of(report.samples.begin(), report.samples.end(),
                                          [](const TimelineSample& sample) { return sample.celsius.has_value(); });
  if (noTemperature && !report.samples.empty() && (result.word == "PASS" || result.word == "PASS-THROTTLED"))
    result.reasons.push_back(kTemperatureNotMeasured);
  if (load.underVoltageSeen && !underVoltageGated) result.reasons.push_back(supply);
  // The verdict's status wins: a script testing for 1 or 130 sees it whatever else failed.
  // The files that could not be written are named on standard error, not in the verdict.
  if (writeFailed && result.exitStatus == kSound) result.exitStatus = results::kWriteFailed;
  return result;
}

std::string verdictWord(const SessionReport& report) { return outcome(report).word; }

int verdictStatus(const SessionReport& report, bool writeFailed) { return outcome(report, writeFailed).exitStatus; }

int endStatus(const SessionReport& report, int status, bool anotherFailed) {
  // As the outcome has it: only a sound verdict's 0 becomes 3.
  const bool failed = anotherFailed || !report.unwritten.empty() || results::failed();
  // Any failed write turns only a sound status into the write failure, so a FAIL's or an
  // interruption's own status reaches the caller unchanged.
  return failed && status == kSound ? results::kWriteFailed : status;
}

}  // namespace boardsuite
