/*
 * Turns the sampler's power readings into one set of figures and measures two shares of the load:
 * the time the input stood below a limit, and the time no input reading covers. One pass over the
 * readings sorts them by phase into lists for the medians and into running extremes. The time
 * below the limit takes a second pass, made only where a limit was given and the load had an input
 * reading. That pass takes the readings in stored order, so their moments must ascend.
 */
#include "judge/power_figures.h"

#include "judge/timeline.h"
#include "package_power.h"
#include "pmic_answers.h"

#include <algorithm>
#include <cmath>

namespace boardsuite {

namespace {

// Both ends belong to the load: a reading at exactly loadEnd adds no seconds in inputBelow, yet it
// can still be the first moment below the limit.
bool inLoadThatBegan(const Phases& phases, double at) {
  return phases.loadBegan && at >= phases.loadStart && at <= phases.loadEnd;
}

// The lowest (or highest) of the values, with the moment of its first reading.
struct Extreme {
  std::optional<double> value;
  std::optional<double> at;
  void take(double v, double moment, bool lowest) {
    // An equal value is turned away too, which keeps the moment of the first reading to reach the
    // extreme: 4.9 at 10 s and again at 20 s stays at 10 s.
    if (value && (lowest ? v >= *value : v <= *value)) return;
    value = v;
    at = moment;
  }
};

}  // namespace

std::string powerNoun(const std::string& source) {
  if (source == sensors::kRailsPowerSource) return "board power";
  if (source == sensors::PackagePower::kName) return "processor power";
  return "power";
}

std::string powerSourceWord(const std::string& source) {
  if (source == sensors::kRailsPowerSource) return "rails";
  if (source == sensors::PackagePower::kName) return "RAPL";
  return source.empty() ? "?" : source;
}

BelowLimit inputBelow(const std::vector<PowerReading>& power, const Phases& phases, int interval, double limit) {
  BelowLimit below;
  // Readings without input volts are dropped first, so the entry after a reading is the next
  // moment the input was really read, and the time between them is what the reading stands for.
  std::vector<const PowerReading*> read;
  for (const PowerReading& reading : power)
    if (reading.inputVolts) read.push_back(&reading);
  for (std::size_t i = 0; i < read.size(); ++i) {
    const PowerReading& reading = *read[i];
    // Volts equal to the limit are not below it, and the negated comparison passes over a NaN as
    // well.
    if (!inLoadThatBegan(phases, reading.at) || !(*reading.inputVolts < limit)) continue;
    const double next = i + 1 < read.size() ? read[i + 1]->at - reading.at : interval;
    // The last reading has no next one and stands for an interval, cut at the load's end: read at
    // 59.5 with an interval of 1 and a load ending at 60, it adds 0.5 s.
    const double standsFor = next > kGapIntervals * interval ? interval : next;
    below.seconds += std::max(0.0, std::min(standsFor, phases.loadEnd - reading.at));
    if (!below.from) below.from = reading.at;
  }
  // Sums of sampled moments carry the clock's float noise, not a measured millisecond.
  below.seconds = std::round(below.seconds * 1000) / 1000;
  return below;
}

PowerFigures powerFigures(const SessionRecord& record, const Phases& phases, std::optional<double> limit,
                          int interval) {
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
  // Volts are read to the ten-thousandth: the difference is given to it.
  if (figures.inputVoltsIdle && figures.inputVoltsMin)
    figures.inputVoltsSag = std::round((*figures.inputVoltsIdle - *figures.inputVoltsMin) * 10000) / 10000;
  figures.limit = limit;
  // Without an input reading in the load both figures stay none instead of 0, so a supply that was
  // not read can be told from one that held.
  if (limit && figures.inputReadInLoad) {
    const BelowLimit below = inputBelow(record.power, phases, interval, *limit);
    figures.secondsBelowLimit = below.seconds;
    figures.belowLimitFrom = below.from;
  }
  figures.wattsMedian = readingRounded(median(loadWatts), kWattsDecimals);
  figures.wattsPeak = peak.value;
  figures.wattsPeakAt = peak.at;
  figures.coreVoltsMin = coreLow.value;
  figures.coreVoltsMax = coreHigh.value;
  for (std::size_t fan = 0; fan < fanRpm.size(); ++fan) {
    const auto most = std::max_element(fanRpm[fan].begin(), fanRpm[fan].end());
    // A fan without a reading in the load still gets its entry, which keeps the fans in the order
    // of fanNames; max_element gives end for its empty list, and the peak becomes none.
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
  // Readings from the idle phase and the cool-down are in the list too and may lie outside the two
  // added ends, while sampleGaps compares neighbours and needs them in order.
  std::sort(times.begin(), times.end());
  // A load from 10 to 70 without input readings, interval 1, leaves the times 9 and 71: taken as a
  // gap, that runs from 10 to 71 and is cut to the load's 60 s.
  return gapSeconds(sampleGaps(times, interval), phases.loadStart, phases.loadEnd);
}

}  // namespace boardsuite
