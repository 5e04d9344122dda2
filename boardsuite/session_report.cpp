#include "session_report.h"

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

__attribute__((format(printf, 2, 3))) void add(std::string& text, const char* format, ...) {
  char line[1024];
  va_list values;
  va_start(values, format);
  std::vsnprintf(line, sizeof line, format, values);
  va_end(values);
  text += line;
}

std::string throttleWords(const std::optional<unsigned>& bits) {
  return bits ? describeThrottle(*bits) : std::string(kNotAvailable);
}

int copiesOf(const SessionReport& report, const std::string& stage) {
  int copies = 0;
  for (const CopyVerdict& copy : report.verdict.copies) copies += copy.stage == stage ? 1 : 0;
  return copies;
}

}  // namespace

bool writeWhole(const std::string& folder, const char* name, const std::string& text) {
  const std::string path = folder + "/" + name;
  const std::string partial = path + ".partial";
  FILE* file = std::fopen(partial.c_str(), "w");
  if (file == nullptr) {
    results::noteFailure(name, errno);
    return false;
  }
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
  const int error = errno != 0 ? errno : EIO;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed || std::rename(partial.c_str(), path.c_str()) != 0) {
    results::noteFailure(name, written && closed ? errno : error);
    std::remove(partial.c_str());
    return false;
  }
  return true;
}

std::string utcText(std::time_t start, double secondsLater) {
  const std::time_t when = start + static_cast<std::time_t>(std::lround(secondsLater));
  std::tm parts{};
  gmtime_r(&when, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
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
  report.falls = clockFalls(report.samples, record.throttle, request.interval);
  report.stretches = throttledStretches(record.throttle, request.interval);
  report.throttlingAvailable = throttlingAvailable(record.throttle);
  for (const ThrottleReading& reading : record.throttle)
    if (reading.bits) report.lastThrottle = reading.bits;
  for (const TimelineSample& sample : report.samples) {
    if (sample.celsius && (!report.peakCelsius || *sample.celsius > *report.peakCelsius))
      report.peakCelsius = sample.celsius;
    if (sample.armMHz > 0) {
      report.minArmMHz = report.minArmMHz == 0 ? sample.armMHz : std::min(report.minArmMHz, sample.armMHz);
      report.maxArmMHz = std::max(report.maxArmMHz, sample.armMHz);
    }
  }
  report.phases = loadOnlyPhases(report.verdict.copies, record.seconds);
  report.cooling = coolingFigures(report.samples, report.phases, report.verdict.copies);
  report.record = std::move(record);
  return report;
}

std::string verdictText(const SessionReport& report) {
  std::string text;
  const Request& request = report.request;
  add(text, "\n boardsuite %s on %s, started %s\n", request.command.c_str(), report.board.model.c_str(),
      utcText(report.record.startedWall).c_str());
  if (copiesOf(report, "burnin") > 0)
    add(text, " burnin: %d copies of %s for %d minutes\n", copiesOf(report, "burnin"),
        request.burnin.program.c_str(), request.burnin.minutes);
  if (copiesOf(report, "memory") > 0)
    add(text, " memory: %d copies of intstress, %d KBytes, %d seconds per test\n", copiesOf(report, "memory"),
        request.memory.kbytes, request.memory.seconds);
  if (copiesOf(report, "loops") > 0)
    add(text, " loops: %d copies of livloops, %d seconds per kernel\n", copiesOf(report, "loops"),
        request.loops.seconds);
  if (copiesOf(report, "storage") > 0) {
    const StorageSettings& storage = request.storage;
    add(text, " storage: %d copies of storestress, 4 files of %.2f MB each in %s, at least %.1f minutes of %s reading\n",
        copiesOf(report, "storage"), storageFileMbytes(storage),
        storage.folder.empty() ? request.out.c_str() : storage.folder.c_str(), storageReadingMinutes(storage),
        storage.cached ? "cached" : "direct");
  }
  if (copiesOf(report, "graphics") > 0) {
    const GraphicsShape shape = graphicsShape(request.graphics);
    add(text, " graphics: Vistamark %s, %d tests of %d seconds, %d x %d pixels%s\n",
        request.graphics.benchmark ? "benchmark" : "reliability run", shape.tests, shape.testSeconds, shape.width,
        shape.height, request.graphics.offScreen ? ", off screen" : "");
  }
  if (report.verdict.interrupted)
    add(text, " Stopped by %s after %.0f seconds: the results are incomplete\n",
        report.record.interruptedBy == SIGTERM ? "SIGTERM" : "Ctrl-C", report.record.seconds);

  add(text, "\n %-18s %9s %7s %10s %10s %10s  %s\n", "Copy", "Passes", "Errors", "Min", "Median", "Max", "Speed");
  for (const CopyVerdict& copy : report.verdict.copies) {
    char passes[24];
    if (copy.passesExpected > 0)
      std::snprintf(passes, sizeof passes, "%d/%d", copy.passes, copy.passesExpected);
    else
      std::snprintf(passes, sizeof passes, "%d", copy.passes);
    if (copy.speed)
      add(text, " %-18s %9s %7d %10.0f %10.0f %10.0f  %s\n", copy.label.c_str(), passes, copy.errors, copy.speed->min,
          copy.speed->median, copy.speed->max, copy.unit.c_str());
    else
      add(text, " %-18s %9s %7d %10s %10s %10s\n", copy.label.c_str(), passes, copy.errors, "-", "-", "-");
  }
  for (const CopyVerdict& copy : report.verdict.copies) {
    for (const std::string& problem : copy.problems) add(text, "   %s: %s\n", copy.label.c_str(), problem.c_str());
    for (const std::string& line : copy.errorLines)
      add(text, "   %s reported: %s\n", copy.label.c_str(), line.c_str());
  }

  text += "\n";
  text += coolingText(report);
  if (report.maxArmMHz > 0)
    add(text, " ARM clock: %d to %d MHz\n", report.minArmMHz, report.maxArmMHz);
  else
    add(text, " ARM clock: not measured\n");
  if (report.throttlingAvailable)
    add(text, " Throttling at the end: %s\n", throttleWords(report.lastThrottle).c_str());
  else
    add(text, " Throttling: %s (the firmware tool gives no get_throttled answer)\n", kNotAvailable);
  add(text, " Clock falls: %d\n", static_cast<int>(report.falls.size()));
  for (const ClockFall& fall : report.falls) {
    char celsius[16] = "-";
    if (fall.celsius) std::snprintf(celsius, sizeof celsius, "%.1f C", *fall.celsius);
    add(text, "   %7.1f s  %s  %8s  %5d -> %5d MHz  %s\n", fall.at,
        utcText(report.record.startedWall, fall.at).c_str() + 11, celsius, fall.fromMHz, fall.toMHz,
        throttleWords(fall.throttle).c_str());
  }
  for (const std::string& note : report.verdict.notes) add(text, " Note: %s\n", note.c_str());

  add(text, "\n Verdict: %s\n", verdictWord(report).c_str());
  return text;
}

std::string verdictWord(const SessionReport& report) { return report.verdict.pass ? "PASS" : "FAIL"; }

bool writeReportFiles(const SessionReport& report, int exitStatus) {
  const std::string& folder = report.request.out;
  bool written = writeWhole(folder, kSamplesFile, samplesCsv(report));
  written = writeWhole(folder, kReportFile, reportSvg(report)) && written;
  const int status = written ? exitStatus : results::exitStatus(exitStatus);
  written = writeWhole(folder, kSummaryFile, summaryJson(report, status)) && written;
  return written;
}

}  // namespace boardsuite
