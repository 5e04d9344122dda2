#include "judge/power_figures.h"

#include "judge/timeline.h"

#include <algorithm>

namespace boardsuite {

namespace {

bool inLoadThatBegan(const Phases& phases, double at) {
  return phases.loadBegan && at >= phases.loadStart && at <= phases.loadEnd;
}

// The lowest (or highest) of the values, with the moment of its first reading.
struct Extreme {
  std::optional<double> value;
  std::optional<double> at;
  void take(double v, double moment, bool lowest) {
    if (value && (lowest ? v >= *value : v <= *value)) return;
    value = v;
    at = moment;
  }
};

}  // namespace

PowerFigures powerFigures(const SessionRecord& record, const Phases& phases) {
  PowerFigures figures;
  figures.source = record.powerSource;
  std::vector<double> idleVolts, loadWatts;
  std::vector<std::vector<double>> fanRpm(record.fanNames.size());
  Extreme lowest, peak, coreLow, coreHigh;
  for (const PowerReading& reading : record.power) {
    const bool load = inLoadThatBegan(phases, reading.at);
    if (reading.inputVolts && phaseAt(phases, reading.at) == Phase::idle) idleVolts.push_back(*reading.inputVolts);
    if (reading.inputVolts && load) {
      lowest.take(*reading.inputVolts, reading.at, true);
      figures.inputReadInLoad = true;
    }
    if (reading.boardWatts && load) {
      loadWatts.push_back(*reading.boardWatts);
      peak.take(*reading.boardWatts, reading.at, false);
    }
    if (reading.coreVolts) {
      coreLow.take(*reading.coreVolts, reading.at, true);
      coreHigh.take(*reading.coreVolts, reading.at, false);
    }
    for (std::size_t fan = 0; load && fan < fanRpm.size() && fan < reading.fanRpm.size(); ++fan)
      if (reading.fanRpm[fan]) fanRpm[fan].push_back(*reading.fanRpm[fan]);
  }
  figures.inputVoltsIdle = readingRounded(median(idleVolts), kInputVoltsDecimals);
  figures.inputVoltsMin = lowest.value;
  figures.inputVoltsMinAt = lowest.at;
  figures.wattsMedian = readingRounded(median(loadWatts), kWattsDecimals);
  figures.wattsPeak = peak.value;
  figures.wattsPeakAt = peak.at;
  figures.coreVoltsMin = coreLow.value;
  figures.coreVoltsMax = coreHigh.value;
  for (std::size_t fan = 0; fan < fanRpm.size(); ++fan) {
    const auto most = std::max_element(fanRpm[fan].begin(), fanRpm[fan].end());
    figures.fans.push_back({record.fanNames[fan], median(fanRpm[fan]),
                            most != fanRpm[fan].end() ? std::optional<double>(*most) : std::nullopt});
  }
  return figures;
}

double inputVoltsUnmeasured(const std::vector<PowerReading>& power, const Phases& phases, int interval) {
  if (!phases.loadBegan || phases.loadEnd <= phases.loadStart) return 0;
  // The load's ends as readings an interval outside it: a load whose readings stop early,
  // or begin late, leaves that time unmeasured too.
  std::vector<double> times = {phases.loadStart - interval};
  for (const PowerReading& reading : power)
    if (reading.inputVolts) times.push_back(reading.at);
  times.push_back(phases.loadEnd + interval);
  std::sort(times.begin(), times.end());
  return gapSeconds(sampleGaps(times, interval), phases.loadStart, phases.loadEnd);
}

}  // namespace boardsuite
