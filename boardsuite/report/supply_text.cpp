// The supply and power figures as the console verdict shows them: one line for the input
// (at rest, its lowest, its sag and its time below --min-input-volts, its moments from the
// load's start) and the power, each
// part only where measured, and lines for the core's volts
// and the fans where the board has them.
#include "programs/result_text.h"
#include "report/session_report.h"

#include <cstdio>

namespace boardsuite {

std::string supplyText(const PowerFigures& power, const Phases& phases) {
  std::string volts;
  char part[200];
  if (power.inputVoltsIdle) {
    std::snprintf(part, sizeof part, "%.2f V at rest", *power.inputVoltsIdle);
    volts = part;
  }
  // The sampler's moments on the load's clock, as the cooling figures' are.
  if (power.inputVoltsMin) {
    std::snprintf(part, sizeof part, "%slowest %.2f V at %s into the load", volts.empty() ? "" : ", ",
                  *power.inputVoltsMin, minutesText(onTheClock(phases, power.inputVoltsMinAt.value_or(0))).c_str());
    volts += part;
  }
  if (power.inputVoltsSag) {
    std::snprintf(part, sizeof part, ", a sag of %.2f V", *power.inputVoltsSag);
    volts += part;
  }
  if (power.limit && power.secondsBelowLimit) {
    if (power.belowLimitFrom)
      std::snprintf(part, sizeof part, "; below %.2f V for %s of the load, from %s into it", *power.limit,
                    minutesText(*power.secondsBelowLimit).c_str(),
                    minutesText(onTheClock(phases, *power.belowLimitFrom)).c_str());
    else
      std::snprintf(part, sizeof part, "; never below %.2f V under load", *power.limit);
    volts += part;
  }
  std::string watts;
  if (power.wattsPeak && power.wattsMedian) {
    std::snprintf(part, sizeof part, "%s %.1f W peak, %.1f W median (%s)", powerNoun(power.source).c_str(),
                  *power.wattsPeak, *power.wattsMedian, power.source.c_str());
    watts = part;
  }
  std::string text = " Supply: ";
  if (volts.empty() && watts.empty())
    text += "not measured";
  else if (watts.empty())
    text += volts;
  else
    text += (volts.empty() ? "input volts not measured" : volts) + "; " + watts;
  text += "\n";
  if (power.coreVoltsMin && power.coreVoltsMax)
    appendf(text, " Core volts: %.4f to %.4f V\n", *power.coreVoltsMin, *power.coreVoltsMax);
  for (const FanFigures& fan : power.fans) {
    if (fan.rpmPeak && *fan.rpmPeak == 0)
      appendf(text, " Fan %s: 0 rpm (stopped or not connected)\n", fan.name.c_str());
    else if (fan.rpmPeak && fan.rpmMedian)
      appendf(text, " Fan %s: %.0f rpm peak, %.0f rpm median under load\n", fan.name.c_str(), *fan.rpmPeak,
              *fan.rpmMedian);
    else
      appendf(text, " Fan %s: not measured under load\n", fan.name.c_str());
  }
  return text;
}

}  // namespace boardsuite
