/*
 * Turns a finished session's record into a report, and the report into the verdict's text, line,
 * exit status and files. makeReport judges the record, builds the timeline and settles the phases;
 * loadThrottling then weighs the firmware's answers against those phases. outcome alone ranks
 * errors, limits, interruption and throttling, and the verdict's word, status and line are all
 * taken from it, so they cannot disagree. writeReportFiles writes the summary last, because the
 * status it holds depends on how the other files fared.
 */
#include "session_report.h"

#include "live_status.h"
#include "result_text.h"
#include "results_file.h"
#include "throttle.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace boardsuite {

namespace {

std::string throttleWords(const std::optional<unsigned>& bits) {
  return bits ? describeThrottle(*bits) : std::string(kNotAvailable);
}

// "1 copy", "4 copies".
std::string counted(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// Counts judged copies, not requested ones, so verdictText leaves out the line of a stage that has
// none.
int copiesOf(const SessionReport& report, const std::string& stage) {
  int copies = 0;
  for (const CopyVerdict& copy : report.verdict.copies) copies += copy.stage == stage ? 1 : 0;
  return copies;
}

// A name such as armv7l meets the first test; aarch64 does not begin with "arm" and needs the
// second.
bool armBoard(const BoardIdentity& board) {
  return startsWith(board.machine, "arm") || startsWith(board.machine, "aarch64");
}

// Why the firmware tool gave no flags, where it said anything or failed.
std::string toolComplaint(const SessionReport& report) {
  const SessionRecord& record = report.record;
  // A tool that said nothing and ended with 0 gives an empty text, and outcome then uses its own
  // words.
  if (record.firmwareSaid.empty() && record.firmwareStatus == 0) return "";
  return firmwareWords(record.firmwareTool, record.firmwareSaid, record.firmwareStatus);
}

// "8:00" for the load's length; "0:25 measured, 0:20 not measured" where answers are missing.
std::string ofTheLoad(const SessionReport& report, const LoadThrottling& load) {
  const double seconds = report.phases.loadEnd - report.phases.loadStart;
  // Compared as printed text, so unmeasured time too short to show in minutes and seconds is not
  // mentioned.
  if (minutesText(load.unmeasured) == minutesText(0)) return minutesText(seconds);
  return minutesText(std::max(0.0, seconds - load.unmeasured)) + " measured, " + minutesText(load.unmeasured) +
         " not measured";
}

}  // namespace

// The text goes to a .partial file that is renamed over the real name only once it is completely
// written and closed. A reader therefore finds the earlier file or the whole new one, and a
// failure leaves the earlier one as it was.
bool writeWhole(const std::string& folder, const char* name, const std::string& text) {
  const std::string path = folder + "/" + name;
  const std::string partial = path + ".partial";
  FILE* file = std::fopen(partial.c_str(), "w");
  if (file == nullptr) {
    results::noteFailure(name, errno);
    return false;
  }
  // Cleared so that a value left by an earlier call is not taken for this write's error.
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
  // Saved before fclose, which may change errno. EIO stands in when the write failed without
  // setting it.
  const int error = errno != 0 ? errno : EIO;
  const bool closed = std::fclose(file) == 0;
  // The rename is tried only when both the write and the close succeeded; otherwise the file under
  // the final name could be replaced by a broken one.
  if (!written || !closed || std::rename(partial.c_str(), path.c_str()) != 0) {
    // If write and close both succeeded, the rename failed and errno is its own; otherwise the
    // saved error is the one to name.
    results::noteFailure(name, written && closed ? errno : error);
    std::remove(partial.c_str());
    return false;
  }
  return true;
}

std::string utcText(std::time_t start, double secondsLater) {
  // Rounded to the nearest second: 89.6 seconds after 12:00:00 gives 12:01:30.
  const std::time_t when = start + static_cast<std::time_t>(std::lround(secondsLater));
  std::tm parts{};
  gmtime_r(&when, &parts);
  char text[32];
  // The time of day starts at character 11 of this layout. verdictText and momentWords cut the
  // text there, so a change of format must change them too.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// Works from report.samples, so the timeline has to be in the report before this is called.
void summariseTimeline(SessionReport& report, const std::vector<ThrottleReading>& throttle, int interval) {
  report.falls = clockFalls(report.samples, throttle, interval);
  report.stretches = throttledStretches(throttle, interval);
  report.throttlingAvailable = throttlingAvailable(throttle);
  std::vector<double> answered, sampled;
  for (const ThrottleReading& reading : throttle) answered.push_back(reading.at);
  for (const TimelineSample& sample : report.samples) sampled.push_back(sample.at);
  // Gaps are looked for in the firmware's answers and in the monitor's samples separately, then
  // joined into one list.
  report.gaps = joinedGaps(sampleGaps(answered, interval), sampleGaps(sampled, interval));
  // The last reading that has flags wins; missing answers at the end do not wipe it out.
  for (const ThrottleReading& reading : throttle)
    if (reading.bits) report.lastThrottle = reading.bits;
  for (const TimelineSample& sample : report.samples) {
    if (sample.celsius && (!report.peakCelsius || *sample.celsius > *report.peakCelsius))
      report.peakCelsius = sample.celsius;
    if (sample.armMHz > 0) {
      // 0 means no clock yet. Without this test the minimum would start at 0 and stay there, since
      // samples of 0 MHz are passed over.
      report.minArmMHz = report.minArmMHz == 0 ? sample.armMHz : std::min(report.minArmMHz, sample.armMHz);
      report.maxArmMHz = std::max(report.maxArmMHz, sample.armMHz);
    }
  }
}

SessionReport makeReport(const Request& request, const BoardIdentity& board, SessionRecord record) {
  SessionReport report;
  report.request = request;
  report.board = board;
  report.verdict = judge(record);
  // Without the monitor's text the samples stay empty, which outcome reports as a board that was
  // not measured.
  if (record.monitor.text) {
    const MonitorLog monitor = readMonitorLog(*record.monitor.text);
    report.samples = buildTimeline(monitor, record.monitor.startedAt, record.throttle, request.interval);
  }
  summariseTimeline(report, record.throttle, request.interval);
  // These phases are the fallback; a recorded start of the load replaces its bounds below.
  report.phases = loadOnlyPhases(report.verdict.copies, record.seconds);
  if (record.loadStart >= 0) {
    report.phases.loadStart = record.loadStart;
    // A load whose end was never recorded runs to the session's end, and the end is never put
    // before the start.
    report.phases.loadEnd = std::max(record.loadStart, record.loadEnd >= 0 ? record.loadEnd : record.seconds);
  }
  report.phases.idleStart = record.idleStart;
  report.phases.idleEnd = record.idleEnd;
  report.phases.cooldownEnd = record.cooldownEnd;
  report.phases.loadBegan = record.loadBegan;
  // A load that never began gets a length of zero, so no stretch of time is counted as throttled
  // under load.
  if (!record.loadBegan) report.phases.loadEnd = report.phases.loadStart;
  // The firmware's own figure first: cpufreq's may hold a boost the firmware does not give.
  const bool firmwareSays = record.armFreqMHz > 0;
  report.cooling = coolingFigures(report.samples, report.phases, report.verdict.copies,
                                  firmwareSays ? record.armFreqMHz : record.cpufreqMaxMHz,
                                  firmwareSays ? kFromArmFreq : kFromCpufreq);
  // Moved only here: the timeline, the phases and the cooling figures above still read the record.
  report.record = std::move(record);
  return report;
}

std::string verdictText(const SessionReport& report) {
  std::string text;
  const Request& request = report.request;
  appendf(text, "\n boardsuite %s on %s, started %s\n", request.command.c_str(), report.board.model.c_str(),
      utcText(report.record.startedWall).c_str());
  if (copiesOf(report, "burnin") > 0)
    appendf(text, " burnin: %s of %s for %s\n", counted(copiesOf(report, "burnin"), "copy", "copies").c_str(),
        request.burnin.program.c_str(), counted(request.burnin.minutes, "minute", "minutes").c_str());
  if (copiesOf(report, "memory") > 0)
    appendf(text, " memory: %s of intstress, %d KBytes, %s per test\n",
        counted(copiesOf(report, "memory"), "copy", "copies").c_str(), request.memory.kbytes,
        counted(request.memory.seconds, "second", "seconds").c_str());
  if (copiesOf(report, "loops") > 0)
    appendf(text, " loops: %s of livloops, %s per kernel\n", counted(copiesOf(report, "loops"), "copy", "copies").c_str(),
        counted(request.loops.seconds, "second", "seconds").c_str());
  if (copiesOf(report, "storage") > 0) {
    const StorageSettings& storage = request.storage;
    appendf(text, " storage: %s of storestress, 4 files of %.2f MB each in %s, at least %.1f minutes of %s reading\n",
        counted(copiesOf(report, "storage"), "copy", "copies").c_str(), storageFileMbytes(storage),
        storage.folder.empty() ? request.out.c_str() : storage.folder.c_str(), storageReadingMinutes(storage),
        storage.cached ? "cached" : "direct");
  }
  if (copiesOf(report, "graphics") > 0) {
    const GraphicsShape shape = graphicsShape(request.graphics);
    appendf(text, " graphics: Vistamark %s, %d tests of %s, %d x %d pixels%s\n",
        request.graphics.benchmark ? "benchmark" : "reliability run", shape.tests,
        counted(shape.testSeconds, "second", "seconds").c_str(), shape.width,
        shape.height, request.graphics.offScreen ? ", off screen" : "");
  }

  if (report.verdict.copies.empty() && !report.phases.loadBegan)
    appendf(text, "\n No copies ran: the load never started\n");
  else
    appendf(text, "\n %-18s %9s %7s %10s %10s %10s  %s\n", "Copy", "Passes", "Errors", "Min", "Median", "Max", "Speed");
  for (const CopyVerdict& copy : report.verdict.copies) {
    char passes[24];
    // With a known number of passes this prints "12/20"; with 0 expected, just "12".
    if (copy.passesExpected > 0)
      std::snprintf(passes, sizeof passes, "%d/%d", copy.passes, copy.passesExpected);
    else
      std::snprintf(passes, sizeof passes, "%d", copy.passes);
    if (copy.speed)
      appendf(text, " %-18s %9s %7d %10.0f %10.0f %10.0f  %s\n", copy.label.c_str(), passes, copy.errors, copy.speed->min,
          copy.speed->median, copy.speed->max, copy.unit.c_str());
    else
      appendf(text, " %-18s %9s %7d %10s %10s %10s\n", copy.label.c_str(), passes, copy.errors, "-", "-", "-");
  }
  for (const CopyVerdict& copy : report.verdict.copies) {
    // A copy a stop ended is cut short however it ended: the verdict's line says so once,
    // and summary.json keeps each one's detail.
    const bool stopped = !copy.problems.empty() && startsWith(copy.problems.front(), "was stopped by ");
    // Only the problems are held back for a stopped copy. The errors it reported are printed below
    // all the same.
    if (!stopped)
      for (const std::string& problem : copy.problems) appendf(text, "   %s: %s\n", copy.label.c_str(), problem.c_str());
    for (const std::string& line : copy.errorLines)
      appendf(text, "   %s reported: %s\n", copy.label.c_str(), line.c_str());
  }

  text += "\n";
  text += coolingText(report);
  // The firmware's word on an ARM board; a PC's processor is no ARM one.
  const char* clock = armBoard(report.board) ? "ARM clock" : "CPU clock";
  if (report.maxArmMHz > 0)
    appendf(text, " %s: %d to %d MHz\n", clock, report.minArmMHz, report.maxArmMHz);
  else
    appendf(text, " %s: not measured\n", clock);
  if (report.throttlingAvailable)
    appendf(text, " Throttling at the end: %s\n", throttleWords(report.lastThrottle).c_str());
  else
    appendf(text, " Throttling: %s (the firmware tool gives no get_throttled answer)\n", kNotAvailable);
  appendf(text, " Clock falls: %d\n", static_cast<int>(report.falls.size()));
  for (const ClockFall& fall : report.falls) {
    char celsius[16] = "-";
    if (fall.celsius) std::snprintf(celsius, sizeof celsius, "%.1f C", *fall.celsius);
    // Skipping 11 characters drops the date and the T, leaving the time of day with its Z.
    appendf(text, "   %7.1f s  %s  %8s  %5d -> %5d MHz  %s\n", fall.at,
        utcText(report.record.startedWall, fall.at).c_str() + 11, celsius, fall.fromMHz, fall.toMHz,
        throttleWords(fall.throttle).c_str());
  }
  const LoadThrottling load = loadThrottling(report);
  if (report.throttlingAvailable && load.seconds > 0) {
    std::string flags;
    // Flags can be set together, so these times may add up to more than the throttled total in
    // front of them.
    for (const ThrottleFlag& flag : kThrottleFlags)
      if (load.flagSeconds[flag.bit] > 0)
        flags += (flags.empty() ? "" : ", ") + std::string(flag.name) + " " + minutesText(load.flagSeconds[flag.bit]);
    appendf(text, " Throttled during the load: %s of %s (%s)\n", minutesText(load.seconds).c_str(),
        ofTheLoad(report, load).c_str(), flags.c_str());
  }
  for (const Stretch& gap : report.gaps)
    appendf(text, " Note: no samples from %s to %s (%s not measured): the session was held up\n",
        minutesText(gap.from).c_str(), minutesText(gap.to).c_str(), minutesText(gap.to - gap.from).c_str());
  for (const std::string& note : report.verdict.notes) appendf(text, " Note: %s\n", note.c_str());
  text += "\n";
  return text;
}

// Sums up what the firmware's answers say of the load. Unmeasured time has two sources: stretches
// with no reading at all, and readings that came back without flags. Under-voltage is gathered
// over the whole session, the rest over the load only.
LoadThrottling loadThrottling(const std::vector<ThrottleReading>& throttle, const Phases& phases, int interval) {
  LoadThrottling load;
  std::vector<double> times;
  for (const ThrottleReading& reading : throttle) times.push_back(reading.at);
  // Time no answer stands for is unknown, not unthrottled.
  load.unmeasured = gapSeconds(sampleGaps(times, interval), phases.loadStart, phases.loadEnd);
  for (const ThrottleReading& reading : throttle) {
    const bool inLoad = reading.at >= phases.loadStart && reading.at <= phases.loadEnd;
    if (!reading.bits) {
      // The reading stands for one interval, cut at the load's end: at 479.5 s of a load ending at
      // 480 s, an interval of 2 adds 0.5 s.
      if (inLoad) load.unmeasured += std::min<double>(interval, phases.loadEnd - reading.at);
      continue;
    }
    // One answer with flags inside the load is enough; outcome fails a --fail-on request that has
    // none.
    load.read = load.read || inLoad;
    const unsigned bits = *reading.bits;
    // Tested before the load's bounds are applied, so answers from the idle and cool-down phases
    // count too. Either the present flag or its since-boot counterpart will do, while
    // underVoltageNow needs the present one.
    if (bits & (1u | (1u << kSinceBootShift))) load.underVoltageSeen = true;
    if (bits & 1u) load.underVoltageNow = true;
    if (reading.at < phases.loadStart || reading.at > phases.loadEnd || !throttledNow(bits)) continue;
    // An answer stands for the interval after it, the load's end at most.
    const double seconds = std::min<double>(interval, phases.loadEnd - reading.at);
    load.seconds += seconds;
    // The mask keeps the four present flags and drops the since-boot ones, so an event from before
    // the session cannot pass for throttling in this load.
    load.nowBits |= bits & 0xFu;
    // One answer with two flags adds its seconds to both, but only once to load.seconds.
    for (unsigned bit = 0; bit < 4; ++bit)
      if ((bits >> bit) & 1u) load.flagSeconds[bit] += seconds;
  }
  return load;
}

// Reads the report's own record and phases, so it is of use only after makeReport has filled them.
LoadThrottling loadThrottling(const SessionReport& report) {
  return loadThrottling(report.record.throttle, report.phases, report.request.interval);
}

namespace {

// Names the flags that are both in bits and have time against them. outcome passes only the
// failing bits for --fail-on, and all those seen for PASS-THROTTLED.
std::string throttledWords(const LoadThrottling& load, unsigned bits) {
  std::string flags;
  for (const ThrottleFlag& flag : kThrottleFlags)
    if ((bits >> flag.bit) & 1u && load.flagSeconds[flag.bit] > 0)
      flags += (flags.empty() ? "" : ", ") + std::string(flag.name) + " " + minutesText(load.flagSeconds[flag.bit]);
  return flags;
}

// The 8 characters are the time without its Z: 485 seconds into a session started at 14:00:00
// reads "8:05 (14:08:05 UTC)".
std::string momentWords(const SessionReport& report, double at) {
  return minutesText(at) + " (" + std::string(utcText(report.record.startedWall, at).c_str() + 11, 8) + " UTC)";
}

}  // namespace

// The branches are ranked. Collected failures come first, so an error reported before Ctrl-C still
// gives FAIL; then interruption, a program that did not finish, a missing timeline, throttling,
// and PASS last. Moving a branch changes the exit status that scripts see.
Outcome outcome(const SessionReport& report, bool writeFailed) {
  Outcome result;
  const Verdict& verdict = report.verdict;
  const LoadThrottling load = loadThrottling(report);
  int errors = 0;
  // Starts false with no copies, since a loop over none would otherwise leave the session sound.
  bool allSound = !verdict.copies.empty();
  for (const CopyVerdict& copy : verdict.copies) {
    errors += copy.errors;
    allSound = allSound && copy.sound();
  }
  std::vector<std::string> failures;
  if (errors > 0) failures.push_back(std::to_string(errors) + (errors == 1 ? " error" : " errors") + " reported");
  if (report.record.limitAt) {
    const std::string where = report.phases.loadBegan ? "" : " in the idle phase";
    char words[200];
    std::snprintf(words, sizeof words, "the temperature limit of %.1f C was reached at %s%s, %.1f C: %s",
                  report.request.maxTemp.value_or(0), momentWords(report, *report.record.limitAt).c_str(),
                  where.c_str(), report.record.limitCelsius.value_or(0),
                  report.phases.loadBegan ? "the load was stopped" : "the load never started");
    failures.push_back(words);
  }
  const unsigned failOn = report.request.failOn;
  // Under-voltage is taken out here and judged on its own below, where it also counts when seen
  // outside the load or since boot.
  const unsigned failing = load.nowBits & failOn & ~kFailOnUnderVoltage;
  if (failing != 0) failures.push_back("--fail-on: " + throttledWords(load, failing) + " during the load");
  if ((failOn & kFailOnUnderVoltage) && load.underVoltageSeen)
    failures.push_back(std::string("--fail-on: under-voltage seen") + (load.underVoltageNow ? "" : " (since boot)"));
  // A gate that could not look passes nothing.
  if (failOn != 0 && !load.read && report.phases.loadBegan && !verdict.interrupted) {
    // A load that never began and an interrupted session do not come here. Otherwise the tool's
    // own complaint is preferred, and the general words serve only when it has none.
    const std::string why = toolComplaint(report);
    failures.push_back("--fail-on: the throttling flags could not be read during the load: " +
                       (!why.empty() ? why : "the firmware tool " + report.record.firmwareTool + " gave no answer"));
  }
  // Prepared here and added after the ranking, so it can accompany whatever verdict was reached,
  // unless --fail-on already made it a failure.
  const std::string supply = std::string("under-voltage seen") + (load.underVoltageNow ? "" : " (since boot)") +
                             ": a supply problem, the power supply or its cable gives too little";
  // Left empty when the time would print as zero; only a plain PASS carries it, because
  // PASS-THROTTLED gives the unmeasured part through ofTheLoad.
  const std::string unknown = minutesText(load.unmeasured) == minutesText(0)
                                  ? std::string()
                                  : minutesText(load.unmeasured) + " of the load's throttling not measured";

  if (!failures.empty()) {
    result = {"FAIL", failures, kErrorReported};
  } else if (verdict.interrupted) {
    // Without a recorded moment of interruption, the session's whole length stands in for it.
    const double at = report.record.interruptedAt >= 0 ? report.record.interruptedAt : report.record.seconds;
    const std::string by = report.record.interruptedBy == SIGTERM ? "SIGTERM" : "Ctrl-C";
    const std::string where = report.record.interruptedIn.empty() ? "" : " in " + report.record.interruptedIn;
    result = {"INTERRUPTED",
              {"by " + by + " at " + momentWords(report, at) + where + "; the partial files are in " +
               report.request.out + ", each copy's detail in " + kSummaryFile},
              kInterrupted};
  } else if (!allSound || !verdict.pass) {
    // A verdict status of kSound would let a FAIL exit as a success, so kNotMade takes its place;
    // any other status is kept.
    result = {"FAIL", {"a program did not run to its end"}, verdict.exitStatus == kSound ? kNotMade : verdict.exitStatus};
  } else if (report.samples.empty()) {
    // Nothing of the board was measured: the load ran, but no figure says how it bore it.
    result = {"FAIL", {"the monitor Thermwatch gave no samples: the board was not measured"}, kNotMade};
  } else if (load.seconds > 0) {
    result = {"PASS-THROTTLED",
              {"throttled for " + minutesText(load.seconds) + " of the load's " + ofTheLoad(report, load) + ": " +
               throttledWords(load, load.nowBits)},
              kSound};
  } else {
    result = {"PASS", {}, kSound};
    // Where the firmware gives no throttling answers at all, verdictText already says so, and the
    // reason is not added.
    if (report.throttlingAvailable && !unknown.empty()) result.reasons.push_back(unknown);
  }
  if (load.underVoltageSeen && !(failOn & kFailOnUnderVoltage)) result.reasons.push_back(supply);
  // The verdict's status wins: a script testing for 1 or 130 sees it whatever else failed.
  // The files that could not be written are named on standard error, not in the verdict.
  if (writeFailed && result.exitStatus == kSound) result.exitStatus = results::kWriteFailed;
  return result;
}

// A failed write changes only the exit status, never the word, so this needs no writeFailed.
std::string verdictWord(const SessionReport& report) { return outcome(report).word; }

int verdictStatus(const SessionReport& report, bool writeFailed) { return outcome(report, writeFailed).exitStatus; }

// The first reason follows a colon and the later ones semicolons, as in "FAIL: 2 errors reported;
// under-voltage seen".
std::string verdictLine(const SessionReport& report, bool writeFailed) {
  const Outcome said = outcome(report, writeFailed);
  std::string line = " Verdict: " + said.word;
  for (std::size_t i = 0; i < said.reasons.size(); ++i) line += (i == 0 ? ": " : "; ") + said.reasons[i];
  return line + "\n";
}

// Tries all three files even after a failure. Each call stands to the left of its &&, as the other
// way round an earlier failure would skip the write.
bool writeReportFiles(const SessionReport& report, int exitStatus) {
  const std::string& folder = report.request.out;
  bool written = writeWhole(folder, kSamplesFile, samplesCsv(report));
  written = writeWhole(folder, kReportFile, reportSvg(report)) && written;
  // A sound verdict's 0 becomes 3; FAIL's and INTERRUPTED's statuses stay.
  const int status = written || exitStatus != kSound ? exitStatus : results::kWriteFailed;
  // The status written inside cannot tell of this file's own failure; only the returned value
  // does, so the caller has to look at it.
  written = writeWhole(folder, kSummaryFile, summaryJson(report, status)) && written;
  return written;
}

}  // namespace boardsuite
