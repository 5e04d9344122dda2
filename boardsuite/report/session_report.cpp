#include "report/session_report.h"

#include "session/live_status.h"
#include "programs/result_text.h"
#include "results_file.h"
#include "judge/throttle.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace boardsuite {

namespace {

std::string throttleWords(const std::optional<unsigned>& bits) {
  return bits ? describeThrottle(*bits) : std::string(kNotAvailable);
}

// "1 copy", "4 copies".
std::string counted(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

int copiesOf(const SessionReport& report, const std::string& stage) {
  int copies = 0;
  for (const CopyVerdict& copy : report.verdict.copies) copies += copy.stage == stage ? 1 : 0;
  return copies;
}

bool armBoard(const BoardIdentity& board) {
  return startsWith(board.machine, "arm") || startsWith(board.machine, "aarch64");
}

// Why the firmware tool gave no flags, where it said anything or failed.
std::string toolComplaint(const SessionReport& report) {
  const SessionRecord& record = report.record;
  if (record.firmwareSaid.empty() && record.firmwareStatus == 0) return "";
  return firmwareWords(record.firmwareTool, record.firmwareSaid, record.firmwareStatus);
}

// "8:00" for the load's length; "0:25 measured, 0:20 not measured" where answers are missing.
std::string ofTheLoad(const SessionReport& report, const LoadThrottling& load) {
  const double seconds = report.phases.loadEnd - report.phases.loadStart;
  if (minutesText(load.unmeasured) == minutesText(0)) return minutesText(seconds);
  return minutesText(std::max(0.0, seconds - load.unmeasured)) + " measured, " + minutesText(load.unmeasured) +
         " not measured";
}

}  // namespace

namespace {

// A file written whole: its text goes to path.partial, made anew beside it, which
// replaces path once complete. A partial left by a session killed while it wrote, or a
// name put there to lead the write elsewhere, is removed first (the name alone, never
// what a link points at). Each step gives 0 or the errno value of what failed.
class WholeFile {
 public:
  explicit WholeFile(std::string path) : path_(std::move(path)), partial_(path_ + ".partial") {}
  ~WholeFile() {
    if (fd_ >= 0) close(fd_);
    if (made_) unlink(partial_.c_str());
  }
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  int open() {
    if (unlink(partial_.c_str()) != 0 && errno != ENOENT) return errno;
    fd_ = ::open(partial_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    made_ = fd_ >= 0;
    return made_ ? 0 : errno;
  }

  // The whole text, in place of what it held.
  int write(const std::string& text) {
    if (ftruncate(fd_, 0) != 0) return errno;
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t wrote = pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
      if (wrote > 0)
        done += static_cast<std::size_t>(wrote);
      else if (wrote == 0 || errno != EINTR)
        return wrote == 0 ? EIO : errno;
    }
    return 0;
  }

  int finish() {
    const int closed = close(fd_);
    fd_ = -1;
    if (closed != 0) return errno;
    if (std::rename(partial_.c_str(), path_.c_str()) != 0) return errno;
    made_ = false;
    return 0;
  }

 private:
  const std::string path_;
  const std::string partial_;
  int fd_ = -1;
  bool made_ = false;
};

}  // namespace

int writeWholeFile(const std::string& path, const std::string& text) {
  WholeFile file(path);
  int error = file.open();
  if (error == 0) error = file.write(text);
  return error != 0 ? error : file.finish();
}

bool writeWhole(const std::string& folder, const char* name, const std::string& text) {
  const int error = writeWholeFile(folder + "/" + name, text);
  if (error != 0) results::noteFailure(name, error);
  return error == 0;
}

std::string utcText(std::time_t start, double secondsLater) {
  const std::time_t when = start + static_cast<std::time_t>(std::lround(secondsLater));
  std::tm parts{};
  gmtime_r(&when, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

void summariseTimeline(SessionReport& report, const std::vector<ThrottleReading>& throttle, int interval) {
  report.falls = clockFalls(report.samples, throttle, interval);
  report.stretches = throttledStretches(throttle, interval);
  report.throttlingAvailable = throttlingAvailable(throttle);
  std::vector<double> answered, sampled;
  for (const ThrottleReading& reading : throttle) answered.push_back(reading.at);
  for (const TimelineSample& sample : report.samples) sampled.push_back(sample.at);
  report.gaps = joinedGaps(sampleGaps(answered, interval), sampleGaps(sampled, interval));
  for (const ThrottleReading& reading : throttle)
    if (reading.bits) report.lastThrottle = reading.bits;
  for (const TimelineSample& sample : report.samples) {
    if (sample.celsius && (!report.peakCelsius || *sample.celsius > *report.peakCelsius))
      report.peakCelsius = sample.celsius;
    if (sample.armMHz > 0) {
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
  if (record.monitor.text) {
    const MonitorLog monitor = readMonitorLog(*record.monitor.text);
    report.samples = buildTimeline(monitor, record.monitor.startedAt, record.throttle, request.interval);
  }
  summariseTimeline(report, record.throttle, request.interval);
  report.phases = loadOnlyPhases(report.verdict.copies, record.seconds);
  if (record.loadStart >= 0) {
    report.phases.loadStart = record.loadStart;
    report.phases.loadEnd = std::max(record.loadStart, record.loadEnd >= 0 ? record.loadEnd : record.seconds);
  }
  report.phases.idleStart = record.idleStart;
  report.phases.idleEnd = record.idleEnd;
  report.phases.cooldownEnd = record.cooldownEnd;
  report.phases.loadBegan = record.loadBegan;
  if (!record.loadBegan) report.phases.loadEnd = report.phases.loadStart;
  // The firmware's own figure first: cpufreq's may hold a boost the firmware does not give.
  const bool firmwareSays = record.armFreqMHz > 0;
  report.cooling = coolingFigures(report.samples, report.phases, report.verdict.copies,
                                  firmwareSays ? record.armFreqMHz : record.cpufreqMaxMHz,
                                  firmwareSays ? kFromArmFreq : kFromCpufreq);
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
    appendf(text, "   %7.1f s  %s  %8s  %5d -> %5d MHz  %s\n", fall.at,
        utcText(report.record.startedWall, fall.at).c_str() + 11, celsius, fall.fromMHz, fall.toMHz,
        throttleWords(fall.throttle).c_str());
  }
  const LoadThrottling load = loadThrottling(report);
  if (report.throttlingAvailable && load.seconds > 0) {
    std::string flags;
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

LoadThrottling loadThrottling(const std::vector<ThrottleReading>& throttle, const Phases& phases, int interval) {
  LoadThrottling load;
  std::vector<double> times;
  for (const ThrottleReading& reading : throttle) times.push_back(reading.at);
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

namespace {

std::string throttledWords(const LoadThrottling& load, unsigned bits) {
  std::string flags;
  for (const ThrottleFlag& flag : kThrottleFlags)
    if ((bits >> flag.bit) & 1u && load.flagSeconds[flag.bit] > 0)
      flags += (flags.empty() ? "" : ", ") + std::string(flag.name) + " " + minutesText(load.flagSeconds[flag.bit]);
  return flags;
}

std::string momentWords(const SessionReport& report, double at) {
  return minutesText(at) + " (" + std::string(utcText(report.record.startedWall, at).c_str() + 11, 8) + " UTC)";
}

}  // namespace

Outcome outcome(const SessionReport& report, bool writeFailed) {
  Outcome result;
  const Verdict& verdict = report.verdict;
  const LoadThrottling load = loadThrottling(report);
  int errors = 0;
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
  const unsigned failing = load.nowBits & failOn & ~kFailOnUnderVoltage;
  if (failing != 0) failures.push_back("--fail-on: " + throttledWords(load, failing) + " during the load");
  if ((failOn & kFailOnUnderVoltage) && load.underVoltageSeen)
    failures.push_back(std::string("--fail-on: under-voltage seen") + (load.underVoltageNow ? "" : " (since boot)"));
  // A gate that could not look passes nothing.
  if (failOn != 0 && !load.read && report.phases.loadBegan && !verdict.interrupted) {
    const std::string why = toolComplaint(report);
    failures.push_back("--fail-on: the throttling flags could not be read during the load: " +
                       (!why.empty() ? why : "the firmware tool " + report.record.firmwareTool + " gave no answer"));
  }
  const std::string supply = std::string("under-voltage seen") + (load.underVoltageNow ? "" : " (since boot)") +
                             ": a supply problem, the power supply or its cable gives too little";
  const std::string unknown = minutesText(load.unmeasured) == minutesText(0)
                                  ? std::string()
                                  : minutesText(load.unmeasured) + " of the load's throttling not measured";

  if (!failures.empty()) {
    result = {"FAIL", failures, kErrorReported};
  } else if (verdict.interrupted) {
    const double at = report.record.interruptedAt >= 0 ? report.record.interruptedAt : report.record.seconds;
    const std::string by = report.record.interruptedBy == SIGTERM ? "SIGTERM" : "Ctrl-C";
    const std::string where = report.record.interruptedIn.empty() ? "" : " in " + report.record.interruptedIn;
    result = {"INTERRUPTED",
              {"by " + by + " at " + momentWords(report, at) + where + "; the partial files are in " +
               report.request.out + ", each copy's detail in " + kSummaryFile},
              kInterrupted};
  } else if (!allSound || !verdict.pass) {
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
    if (report.throttlingAvailable && !unknown.empty()) result.reasons.push_back(unknown);
  }
  if (load.underVoltageSeen && !(failOn & kFailOnUnderVoltage)) result.reasons.push_back(supply);
  // The verdict's status wins: a script testing for 1 or 130 sees it whatever else failed.
  // The files that could not be written are named on standard error, not in the verdict.
  if (writeFailed && result.exitStatus == kSound) result.exitStatus = results::kWriteFailed;
  return result;
}

std::string verdictWord(const SessionReport& report) { return outcome(report).word; }

int verdictStatus(const SessionReport& report, bool writeFailed) { return outcome(report, writeFailed).exitStatus; }

std::string verdictLine(const SessionReport& report, bool writeFailed) {
  const Outcome said = outcome(report, writeFailed);
  std::string line = " Verdict: " + said.word;
  for (std::size_t i = 0; i < said.reasons.size(); ++i) line += (i == 0 ? ": " : "; ") + said.reasons[i];
  return line + "\n";
}

int endStatus(const SessionReport& report, int status, bool anotherFailed) {
  // As the outcome has it: only a sound verdict's 0 becomes 3.
  const bool failed = anotherFailed || !report.unwritten.empty() || results::failed();
  return failed && status == kSound ? results::kWriteFailed : status;
}

namespace {

// Why a step failed (it gives 0, or the errno value of what failed); empty when it did
// not. Making a text may fail too.
template <class Step>
std::string whyNot(const Step& step) {
  try {
    const int error = step();
    return error != 0 ? std::strerror(error) : "";
  } catch (const std::exception& error) {
    return error.what();
  }
}

}  // namespace

bool writeReportFiles(SessionReport& report, int exitStatus) {
  const auto path = [&](const char* name) { return report.request.out + "/" + name; };
  const auto unwritten = [&](const char* name, const std::string& why) {
    std::fprintf(stderr, "boardsuite: cannot write %s: %s\n", path(name).c_str(), why.c_str());
    report.unwritten.push_back(path(name));
  };
  // The summary takes its room first. It is put in place last, once it can name the
  // files that could not be written; each of those is tried whatever became of the others.
  WholeFile summaryFile(path(kSummaryFile));
  std::string summary;
  std::string why = whyNot([&] {
    summary = summaryJson(report, endStatus(report, exitStatus));
    const int error = summaryFile.open();
    return error != 0 ? error : summaryFile.write(summary);
  });
  if (!why.empty()) unwritten(kSummaryFile, why);
  const bool summaryHeld = why.empty();
  for (const auto& [name, text] : {std::pair{kSamplesFile, &samplesCsv}, std::pair{kReportFile, &reportSvg}}) {
    why = whyNot([&, name = name, text = text] { return writeWholeFile(path(name), text(report)); });
    if (!why.empty()) unwritten(name, why);
  }
  if (!summaryHeld) return false;
  why.clear();
  if (!report.unwritten.empty()) {
    // Where even the few bytes more find no room, the summary stays as it was.
    why = whyNot([&] { return summaryFile.write(summaryJson(report, endStatus(report, exitStatus))); });
    if (!why.empty()) {
      std::fprintf(stderr, "boardsuite: cannot name them in %s: %s\n", path(kSummaryFile).c_str(), why.c_str());
      why = whyNot([&] { return summaryFile.write(summary); });
    }
  }
  if (why.empty()) why = whyNot([&] { return summaryFile.finish(); });
  if (!why.empty()) unwritten(kSummaryFile, why);
  return report.unwritten.empty();
}

}  // namespace boardsuite
