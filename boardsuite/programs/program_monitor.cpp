// Thermwatch as the front-end runs it beside the others, and Thermwatch.txt read back:
// one sample line each, "time, scaling MHz, ARM MHz, the firmware's temperature text".
#include "programs/programs.h"

#include "firmware_tool.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace boardsuite {

namespace {
constexpr const char* kMonitorTitle = " Temperature and CPU MHz Measurement";
}  // namespace

ProgramRun monitorRun(int samples, int interval) {
  ProgramRun run;
  run.label = "Thermwatch";
  run.program = "Thermwatch";
  run.args = {"P", std::to_string(samples), "S", std::to_string(interval)};
  run.resultsFile = "Thermwatch.txt";
  run.readyText = " Seconds\n";
  run.titleText = kMonitorTitle;
  return run;
}

std::optional<MonitorSample> readMonitorLine(const std::string& line) {
  // Read as the C library does, but no further than the text's own end (an embedded NUL
  // stops it, an over-long number does not overflow).
  const char* at = line.c_str();
  char* end = nullptr;
  const double seconds = std::strtod(at, &end);
  if (end == at || !std::isfinite(seconds) || seconds < 0) return std::nullopt;
  long long mhz[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    at = end;
    errno = 0;
    mhz[i] = std::strtoll(at, &end, 10);
    const char* word = i == 0 ? " scaling MHz," : " ARM MHz,";
    if (end == at || std::strncmp(end, word, std::strlen(word)) != 0) return std::nullopt;
    end += std::strlen(word);
    if (errno != 0 || !firmware::plausibleMHz(static_cast<double>(mhz[i]))) mhz[i] = 0;
  }
  MonitorSample sample;
  sample.seconds = seconds;
  sample.scalingMHz = static_cast<int>(mhz[0]);
  sample.armMHz = static_cast<int>(mhz[1]);
  // The firmware's text: "temp=47.2'C"; anything else, and a value no sensor gives, is no reading.
  while (*end == ' ') ++end;
  constexpr const char* kTemp = "temp=";
  if (std::strncmp(end, kTemp, std::strlen(kTemp)) == 0) {
    at = end + std::strlen(kTemp);
    const double celsius = std::strtod(at, &end);
    if (end != at && std::strncmp(end, "'C", 2) == 0 && firmware::plausibleCelsius(celsius)) sample.celsius = celsius;
  }
  return sample;
}

MonitorLog readMonitorLog(const std::string& text) {
  MonitorLog log;
  const Lines lines = splitLines(lastRun(text, kMonitorTitle));
  log.cutShort = lines.cutShort;
  for (const std::string& line : lines.complete) {
    if (startsWith(line, kMonitorTitle)) log.started = true;
    if (const auto sample = readMonitorLine(line)) log.samples.push_back(*sample);
  }
  return log;
}

}  // namespace boardsuite
