/*
 * Places monitor samples, throttling answers and a copy's passes on one axis of session seconds,
 * and derives clock falls, throttled stretches and gaps from them. The functions share no state;
 * those that compare neighbours need their lists in time order, while joinedGaps sorts for itself.
 * Gaps found by sampleGaps can be merged by joinedGaps and then measured within a window by
 * gapSeconds.
 */
#include "judge/timeline.h"

#include "judge/throttle.h"

#include <algorithm>
#include <cmath>

namespace boardsuite {

std::optional<unsigned> throttleAt(const std::vector<ThrottleReading>& throttle, double at, int interval) {
  const ThrottleReading* near = readingNear(throttle, at, interval);
  return near != nullptr ? near->bits : std::nullopt;
}

// The samples handed in as before come first and this run's are added after them, moved from the
// monitor's own clock to the session's by monitorStart.
std::vector<TimelineSample> buildTimeline(const MonitorLog& monitor, double monitorStart,
                                          const std::vector<ThrottleReading>& throttle, int interval,
                                          std::vector<TimelineSample> before) {
  std::vector<TimelineSample> samples = std::move(before);
  for (const MonitorSample& sample : monitor.samples) {
    const double at = monitorStart + sample.seconds;
    // Moments are compared in tenths of a second, and a sample not later than the last one kept is
    // dropped: after 12.34 one at 12.31 goes, one at 12.36 stays.
    if (!samples.empty() && std::lround(at * 10) <= std::lround(samples.back().at * 10)) continue;
    samples.push_back({at, sample.celsius, sample.scalingMHz, sample.armMHz, throttleAt(throttle, at, interval)});
  }
  return samples;
}

std::optional<unsigned> throttleAround(const std::vector<ThrottleReading>& throttle, double at, int interval) {
  std::optional<unsigned> bits;
  for (const ThrottleReading& reading : throttle) {
    // Flags of the answers on both sides are combined: around 20 with an interval of 1, 0x1 at
    // 19.2 and 0x4 at 20.8 give 0x5. The result is none where no answer with flags lies that near,
    // and 0 where they were all clear.
    if (reading.bits && std::fabs(reading.at - at) <= interval) bits = bits.value_or(0) | *reading.bits;
  }
  return bits;
}

std::vector<ClockFall> clockFalls(const std::vector<TimelineSample>& samples,
                                  const std::vector<ThrottleReading>& throttle, int interval, int minFallMHz) {
  std::vector<ClockFall> falls;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    const TimelineSample& before = samples[i - 1];
    const TimelineSample& now = samples[i];
    // A clock the firmware could not measure reads 0: that is no fall.
    if (before.armMHz <= 0 || now.armMHz <= 0) continue;
    // Only neighbouring samples are compared, so a slide in steps each smaller than minFallMHz
    // gives no fall.
    if (before.armMHz - now.armMHz >= minFallMHz)
      falls.push_back({now.at, now.celsius, before.armMHz, now.armMHz, throttleAround(throttle, now.at, interval)});
  }
  return falls;
}

std::vector<Stretch> throttledStretches(const std::vector<ThrottleReading>& throttle, int interval) {
  std::vector<Stretch> stretches;
  bool open = false;
  for (const ThrottleReading& reading : throttle) {
    const bool now = reading.bits && throttledNow(*reading.bits);
    if (now && !open) stretches.push_back({reading.at, reading.at + interval});
    // A set flag has either just opened a stretch or continues one, so back() has an element. With
    // an interval of 1, flags set at 5 and 6 and clear at 7 give 5 to 7; an answer without flags
    // ends a stretch too.
    if (now) stretches.back().to = reading.at + interval;
    open = now;
  }
  return stretches;
}

std::optional<double> speedAt(const CopyVerdict& copy, double at) {
  if (copy.startedAt < 0 || at < copy.startedAt) return std::nullopt;
  double end = copy.startedAt;
  // Passes are laid end to end from the copy's start, a shared moment going to the earlier one:
  // started at 10 with passes of 4 and 5 s, 14 gives the first speed, 14.5 the second, 19.5 none.
  for (const Pass& pass : copy.passList) {
    end += pass.seconds;
    if (at <= end) return pass.speed;
  }
  return std::nullopt;
}

// A gap begins an interval after the reading before it, which stands for that time: 10 and 20 with
// an interval of 1, where that is over the threshold, give 11 to 20.
std::vector<Stretch> sampleGaps(const std::vector<double>& times, int interval) {
  std::vector<Stretch> gaps;
  for (std::size_t i = 1; i < times.size(); ++i)
    if (times[i] - times[i - 1] > kGapIntervals * interval) gaps.push_back({times[i - 1] + interval, times[i]});
  return gaps;
}

std::vector<Stretch> joinedGaps(std::vector<Stretch> gaps, const std::vector<Stretch>& more) {
  gaps.insert(gaps.end(), more.begin(), more.end());
  // Each gap is compared only with the last joined one, which works only in order of their starts.
  std::sort(gaps.begin(), gaps.end(), [](const Stretch& a, const Stretch& b) { return a.from < b.from; });
  std::vector<Stretch> joined;
  for (const Stretch& gap : gaps) {
    if (!joined.empty() && gap.from <= joined.back().to)
      joined.back().to = std::max(joined.back().to, gap.to);
    else
      joined.push_back(gap);
  }
  return joined;
}

double gapSeconds(const std::vector<Stretch>& gaps, double from, double to) {
  double seconds = 0;
  // A gap outside the window would come out negative and counts as 0. Overlapping gaps would be
  // counted twice, so lists from different sources need joinedGaps first.
  for (const Stretch& gap : gaps) seconds += std::max(0.0, std::min(gap.to, to) - std::max(gap.from, from));
  return seconds;
}

bool throttlingAvailable(const std::vector<ThrottleReading>& throttle) {
  for (const ThrottleReading& reading : throttle)
    if (reading.bits) return true;
  return false;
}

}  // namespace boardsuite
