// The session on one time axis (seconds since it began): the monitor's samples with the
// throttling reading nearest each, each copy's passes, and the falls of the ARM clock
// with what the firmware said about them.
#pragma once

#include "judge/session_record.h"
#include "judge/verdict.h"
#include "programs/programs.h"

#include <cmath>
#include <optional>
#include <vector>

namespace boardsuite {

struct TimelineSample {
  double at = 0;
  std::optional<double> celsius;
  int scalingMHz = 0;
  int armMHz = 0;
  std::optional<unsigned> throttle;  // none: the firmware gave no answer
};

struct ClockFall {
  double at = 0;
  std::optional<double> celsius;
  int fromMHz = 0;
  int toMHz = 0;
  std::optional<unsigned> throttle;
};

struct Stretch {
  double from = 0;
  double to = 0;
};

// The monitor's samples after those before (a run of it started again follows the one
// before); monitorStart: session seconds of its first sample. A sample in the same tenth
// of a second as the one before it (the step samples.csv gives) is left out: each sample
// is a moment of its own, also where a monitor held up and continued took two at once.
std::vector<TimelineSample> buildTimeline(const MonitorLog& monitor, double monitorStart,
                                          const std::vector<ThrottleReading>& throttle, int interval,
                                          std::vector<TimelineSample> before = {});

// The reading at or before the moment (else the first after it), within two intervals;
// none where there is none. The readings are in time order.
template <class Reading>
const Reading* readingNear(const std::vector<Reading>& readings, double at, int interval) {
  if (readings.empty()) return nullptr;
  const Reading* best = &readings.front();
  for (const Reading& reading : readings) {
    if (reading.at > at) break;
    best = &reading;
  }
  return std::fabs(best->at - at) > 2.0 * interval ? nullptr : best;
}

// The flags of readingNear.
std::optional<unsigned> throttleAt(const std::vector<ThrottleReading>& throttle, double at, int interval);

// The flags of the answers within one interval either side of the moment, together: the
// sampler and the monitor keep their own time, so the answer that explains a fall of
// the clock may come just after the sample that shows it. None when none answered.
std::optional<unsigned> throttleAround(const std::vector<ThrottleReading>& throttle, double at, int interval);

// Each sample whose ARM clock is at least minFallMHz below the sample before it, with the
// flags around it.
std::vector<ClockFall> clockFalls(const std::vector<TimelineSample>& samples,
                                  const std::vector<ThrottleReading>& throttle, int interval, int minFallMHz = 50);

// Where a "now" flag was set, from one reading to the next.
std::vector<Stretch> throttledStretches(const std::vector<ThrottleReading>& throttle, int interval);

// The speed of the copy's pass that covers the moment: passes follow each other from
// its start, each as long as it says.
std::optional<double> speedAt(const CopyVerdict& copy, double at);

// A step between two samples over this many intervals is a gap: the session was held up
// (stopped by Ctrl-Z or SIGSTOP) or its tool fell silent, and what came between is unknown.
inline constexpr double kGapIntervals = 2.5;

// The gaps between the moments (in order): each from an interval after the sample before
// it, which stands for that long, to the next sample.
std::vector<Stretch> sampleGaps(const std::vector<double>& times, int interval);
// Both lists' gaps in one, those that overlap joined.
std::vector<Stretch> joinedGaps(std::vector<Stretch> gaps, const std::vector<Stretch>& more);
// The seconds of the gaps within from to to.
double gapSeconds(const std::vector<Stretch>& gaps, double from, double to);

// Whether the firmware answered get_throttled at least once.
bool throttlingAvailable(const std::vector<ThrottleReading>& throttle);

}  // namespace boardsuite
