/*
 * Gathers a session's record into one report, each step feeding the next. The copies are judged
 * first, since their starts give the default load; the samples are built and summarised, then the
 * phases are set, and the cooling and power figures are computed from both. The record is moved
 * into the report only after its last direct use, and the kernel and card notes come after that
 * because they read it there.
 */
#include "judge/judged_session.h"

#include "judge/card_verdict.h"
#include "judge/kernel_lines.h"

#include <algorithm>

namespace boardsuite {

// Expects report.samples to be filled already. The lists are replaced, but the peak, the clock's
// range and the last answer build on what the report holds, so it should be called once on a fresh
// report.
void summariseTimeline(SessionReport& report, const std::vector<ThrottleReading>& throttle, int interval) {
  report.falls = clockFalls(report.samples, throttle, interval);
  report.stretches = throttledStretches(throttle, interval);
  report.throttlingAvailable = throttlingAvailable(throttle);
  std::vector<double> answered, sampled;
  // A reading without bits still counts as a moment here and leaves no gap; loadThrottling adds
  // its time to the unmeasured part instead.
  for (const ThrottleReading& reading : throttle) answered.push_back(reading.at);
  for (const TimelineSample& sample : report.samples) sampled.push_back(sample.at);
  report.unsampled = sampleGaps(sampled, interval);
  report.gaps = joinedGaps(sampleGaps(answered, interval), report.unsampled);
  for (const ThrottleReading& reading : throttle)
    if (reading.bits) report.lastThrottle = reading.bits;
  for (const TimelineSample& sample : report.samples) {
    if (sample.celsius && (!report.peakCelsius || *sample.celsius > *report.peakCelsius))
      report.peakCelsius = sample.celsius;
    if (sample.armMHz > 0) {
      // 0 stands for no clock yet, so it must not enter the minimum.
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
  // These pointers, and last below, point into record, so record must stay in place and its
  // restarts unchanged until they are done with.
  std::vector<const CopyRecord*> runs{&record.monitor};
  for (const CopyRecord& run : record.monitorRestarts) runs.push_back(&run);
  for (const CopyRecord* run : runs)
    if (run->text)
      report.samples = buildTimeline(readMonitorLog(*run->text), run->startedAt, record.throttle, request.interval,
                                     std::move(report.samples));
  const CopyRecord* last = runs.back();
  summariseTimeline(report, record.throttle, request.interval);
  // A monitor that ended by itself and was not started again sampled nothing after its
  // last sample: unknown to the session's end, not a quiet stretch.
  if (last->started && last->status && !last->stoppedHere && !report.samples.empty() &&
      record.seconds - report.samples.back().at > kGapIntervals * request.interval) {
    // The last sample stands for one interval: with an interval of 5 and a last sample at 100, a
    // session of 200 seconds is unknown from 105 to 200.
    const Stretch after{report.samples.back().at + request.interval, record.seconds};
    report.unsampled.push_back(after);
    report.gaps = joinedGaps(report.gaps, {after});
  }
  report.phases = loadOnlyPhases(report.verdict.copies, record.seconds);
  // A negative time was not recorded. Without a start the copies' own load stands; without an end
  // the load runs to the session's end, and never ends before it starts.
  if (record.loadStart >= 0) {
    report.phases.loadStart = record.loadStart;
    report.phases.loadEnd = std::max(record.loadStart, record.loadEnd >= 0 ? record.loadEnd : record.seconds);
  }
  report.phases.idleStart = record.idleStart;
  report.phases.idleEnd = record.idleEnd;
  report.phases.cooldownEnd = record.cooldownEnd;
  report.phases.loadBegan = record.loadBegan;
  // A load that never began gets no length, whatever end was worked out above.
  if (!record.loadBegan) report.phases.loadEnd = report.phases.loadStart;
  // The firmware's own figure first: cpufreq's may hold a boost the firmware does not give.
  const bool firmwareSays = record.armFreqMHz > 0;
  report.cooling = coolingFigures(report.samples, report.phases, report.verdict.copies,
                                  firmwareSays ? record.armFreqMHz : record.cpufreqMaxMHz,
                                  firmwareSays ? kFromArmFreq : kFromCpufreq);
  report.power = powerFigures(record, report.phases, request.minInputVolts, request.interval);
  // record is empty from here on: what follows must read report.record.
  report.record = std::move(record);
  for (std::string& note : kernelNotes(report)) report.verdict.notes.push_back(std::move(note));
  if (report.record.card)
    for (std::string& note : cardNotes(*report.record.card, report.request.failOnCardClass))
      report.verdict.notes.push_back(std::move(note));
  return report;
}

}  // namespace boardsuite
