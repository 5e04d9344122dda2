// The cooling figures as the console verdict shows them: one fixed-width line each,
// "not measured" where the board gave no answer to measure them by.
#include "programs/result_text.h"
#include "report/session_report.h"

#include <cstdarg>
#include <cmath>
#include <cstdio>

namespace boardsuite {

namespace {

__attribute__((format(printf, 3, 4))) void line(std::string& text, const char* name, const char* format, ...) {
  char value[512];
  va_list values;
  va_start(values, format);
  std::vsnprintf(value, sizeof value, format, values);
  va_end(values);
  char whole[600];
  std::snprintf(whole, sizeof whole, "   %-20s %s\n", name, value);
  text += whole;
}

constexpr const char* kNotMeasured = "not measured";

// "  0:58     into the load", "  0:04     before the load": a moment on the load's clock,
// in min:s as every other moment is told, the number as wide as the figures above it.
std::string onTheLoad(double seconds) {
  char words[64];
  std::snprintf(words, sizeof words, "%6s     %s the load", minutesText(std::fabs(seconds)).c_str(),
                std::lround(seconds) < 0 ? "before" : "into");
  return words;
}

// Where the full clock comes from, in words.
const char* fullClockFrom(const std::string& from, bool idlePhase) {
  if (from == kFromArmFreq) return "the firmware's arm_freq";
  if (from == kFromCpufreq) return "cpufreq's cpuinfo_max_freq";
  // Without an idle phase the load's first seconds stand for the rest, as for the idle figure.
  return idlePhase ? "the highest seen at rest" : "the highest of the load's first 10 s";
}

}  // namespace

std::string coolingText(const SessionReport& report) {
  const CoolingFigures& cooling = report.cooling;
  const bool idlePhase = report.phases.idleStart.has_value();
  std::string text = " Cooling:\n";
  if (cooling.idleC)
    line(text, "idle", "%6.1f C   median of %s", *cooling.idleC,
         idlePhase ? "the idle phase" : "the load's first 10 s");
  else
    line(text, "idle", "%s", kNotMeasured);
  if (cooling.peakC && !report.phases.loadBegan)
    line(text, "peak", "%6.1f C   in the idle phase: the load never started", *cooling.peakC);
  else if (cooling.peakC && cooling.peakFlat)
    line(text, "peak", "%6.1f C   flat: never above the warmest reading at rest", *cooling.peakC);
  else if (cooling.peakC)
    line(text, "peak", "%6.1f C   at %s into the load", *cooling.peakC,
         minutesText(cooling.peakAtSeconds.value_or(0)).c_str());
  else
    line(text, "peak", "%s", kNotMeasured);
  if (cooling.steadyC)
    line(text, "steady", "%6.1f C   median of the load's last minute", *cooling.steadyC);
  else
    line(text, "steady", "%s", kNotMeasured);
  if (!cooling.throttlingMeasured)
    line(text, "first throttle", "%s", kNotMeasured);
  else if (cooling.firstThrottleSeconds)
    line(text, "first throttle", "%s", onTheLoad(*cooling.firstThrottleSeconds).c_str());
  else if (!report.phases.loadBegan)
    line(text, "first throttle", "%s", "no load");
  else
    line(text, "first throttle", "%6s", "never");
  if (cooling.fullClockShare)
    line(text, "full clock", "%6.1f %%   of the load at %d MHz, %s", 100 * *cooling.fullClockShare,
         cooling.fullClockMHz.value_or(0), fullClockFrom(cooling.fullClockFrom, idlePhase));
  else
    line(text, "full clock", "%s", kNotMeasured);
  if (!report.phases.loadBegan)
    line(text, "cool-down", "%s", "none: the load never started");
  else if (!report.phases.cooldownEnd)
    line(text, "cool-down", "%s", "no cool-down phase");
  else if (!cooling.idleC)
    line(text, "cool-down", "%s", kNotMeasured);
  else if (cooling.cooldownSeconds)
    line(text, "cool-down", "%6.0f s   to within 5 C of idle", *cooling.cooldownSeconds);
  else
    line(text, "cool-down", "%s", "not back within 5 C of idle");
  for (const SpeedHeld& held : cooling.speedHeld) {
    char name[40];
    // A mix's loads by their own names: the verdict's one stage is theirs.
    const std::size_t dash = held.stage.find('-');
    std::snprintf(name, sizeof name, "speed held %s",
                  held.stage.substr(dash == std::string::npos ? 0 : dash + 1).c_str());
    if (held.share)
      line(text, name, "%6.1f %%   the last minute's median against the first's", 100 * *held.share);
    else if (held.passesDiffer)
      line(text, name, "%s", "not given: its passes are different work");
    else
      line(text, name, "%s", "-");
  }
  return text;
}

}  // namespace boardsuite
