// The supply and power figures of a session, from the sampler's power readings: the
// input at rest (the idle phase's median) and its lowest during the load with its
// moment, the board's power during the load, the core's volts, each fan's speed during
// the load. --min-input-volts is judged by them (outcome.h).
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
  std::optional<double> wattsMedian;
  std::optional<double> wattsPeak;
  std::optional<double> wattsPeakAt;
  std::optional<double> coreVoltsMin;  // over the whole session
  std::optional<double> coreVoltsMax;
  std::vector<FanFigures> fans;
  bool inputReadInLoad = false;  // some reading of the load gave the input volts
};

PowerFigures powerFigures(const SessionRecord& record, const Phases& phases);

// The seconds of the load no input reading stands for: a reading stands for the time
// to the next, where that is no gap (timeline.h), and for an interval at the load's ends.
// What --min-input-volts could not look at, as the load's throttling not measured.
double inputVoltsUnmeasured(const std::vector<PowerReading>& power, const Phases& phases, int interval);

}  // namespace boardsuite
