// Thermwatch as the front-end runs it beside the others, and Thermwatch.txt read back:
// one sample line each, "time, scaling MHz, ARM MHz, the firmware's temperature text".
#include "programs.h"

#include <cstdio>

namespace boardsuite {

namespace {
constexpr const char* kTitle = " Temperature and CPU MHz Measurement";
}  // namespace

ProgramRun monitorRun(int samples, int interval) {
  ProgramRun run;
  run.label = "Thermwatch";
  run.program = "Thermwatch";
  run.args = {"P", std::to_string(samples), "S", std::to_string(interval)};
  run.resultsFile = "Thermwatch.txt";
  run.readyText = " Seconds\n";
  run.titleText = kTitle;
  return run;
}

std::optional<MonitorSample> readMonitorLine(const std::string& line) {
  MonitorSample sample;
  int used = 0;
  if (std::sscanf(line.c_str(), " %lf %d scaling MHz, %d ARM MHz, %n", &sample.seconds, &sample.scalingMHz,
                  &sample.armMHz, &used) != 3 ||
      used == 0) {
    return std::nullopt;
  }
  double celsius = 0;
  // The firmware's text: "temp=47.2'C"; anything else is no reading.
  if (std::sscanf(line.c_str() + used, "temp=%lf'C", &celsius) == 1) sample.celsius = celsius;
  return sample;
}

MonitorLog readMonitorLog(const std::string& text) {
  MonitorLog log;
  const Lines lines = splitLines(lastRun(text, kTitle));
  log.cutShort = lines.cutShort;
  for (const std::string& line : lines.complete) {
    if (startsWith(line, kTitle)) log.started = true;
    if (const auto sample = readMonitorLine(line)) log.samples.push_back(*sample);
  }
  return log;
}

}  // namespace boardsuite
