// The supply and power figures of a session, from the sampler's power readings: the
// input at rest (the idle phase's median) and its lowest during the load with its
// moment, how far it sagged and how long it stayed below --min-input-volts, the board's
// power during the load, the core's volts, each fan's speed during the load.
// --min-input-volts is judged by them (outcome.h).
#pragma once

#include "judge/cooling.h"
#include "judge/session_record.h"

#include <optional>
#include <string>
#include <vector>

namespace boardsuite {

struct FanFigures {
  std::string name;
  std::optional<double> rpmMedian;
  std::optional<double> rpmPeak;
};

// Each figure none where not measured.
struct PowerFigures {
  std::string source;  // of the board's power
  std::optional<double> inputVoltsIdle;
  std::optional<double> inputVoltsMin;
  std::optional<double> inputVoltsMinAt;  // session seconds
  std::optional<double> inputVoltsSag;    // at rest minus the lowest under load
  // --min-input-volts, and the load's seconds below it with the first moment below it
  // (session seconds): none where no limit was given or no input was read in the load.
  std::optional<double> limit;
  std::optional<double> secondsBelowLimit;
  std::optional<double> belowLimitFrom;
  std::optional<double> wattsMedian;
  std::optional<double> wattsPeak;
  std::optional<double> wattsPeakAt;
  std::optional<double> coreVoltsMin;  // over the whole session
  std::optional<double> coreVoltsMax;
  std::vector<FanFigures> fans;
  bool inputReadInLoad = false;  // some reading of the load gave the input volts
};

// What a power figure is of, by its source: "board power" (the power-management chip's
// rails: the whole board), "processor power" (RAPL's package counter: the processor
// alone), "power" for a source not named. The two are never one figure.
std::string powerNoun(const std::string& source);
// "rails" or "RAPL", where a column or a legend has room for a word; "?" where not named.
std::string powerSourceWord(const std::string& source);

PowerFigures powerFigures(const SessionRecord& record, const Phases& phases,
                          std::optional<double> limit = std::nullopt, int interval = 1);

// The load's time with the input read below the limit: a reading stands for the time to
// the next input reading, an interval where a gap follows it (timeline.h), the load's end
// at most. from: the first such reading's moment, none where the input never was below.
struct BelowLimit {
  double seconds = 0;
  std::optional<double> from;
};
BelowLimit inputBelow(const std::vector<PowerReading>& power, const Phases& phases, int interval, double limit);

// The seconds of the load no input reading stands for: a reading stands for the time
// to the next, where that is no gap (timeline.h), and for an interval at the load's ends.
// What --min-input-volts could not look at, as the load's throttling not measured.
double inputVoltsUnmeasured(const std::vector<PowerReading>& power, const Phases& phases, int interval);

}  // namespace boardsuite
