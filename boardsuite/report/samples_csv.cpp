// samples.csv: one row per monitor sample, with the throttling bits and the power reading
// nearest it, the kernel's lines since the sample before and the speed of each copy's pass
// that covers its moment.
#include "report/session_report.h"

#include <algorithm>
#include <cstdio>

namespace boardsuite {

namespace {

// A label as one CSV field (quoted where it holds a comma or a quote).
std::string field(const std::string& text) {
  if (text.find_first_of(",\"\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// The phase of a moment: what came before the load (the programs starting) is rest, what
// came after it without a cool-down phase is no load either; after a load that never
// began, the board was still at rest.
const char* phaseOf(const Phases& phases, double at) {
  switch (phaseAt(phases, at)) {
    case Phase::before: return "idle";
    case Phase::after: return phases.loadBegan ? "cooldown" : "idle";
    default: return phaseName(phaseAt(phases, at));
  }
}

// A reading's cell, to the decimals it was read with: empty where not measured.
void cell(std::string& text, const std::optional<double>& value, int decimals) {
  text += ",";
  if (!value) return;
  char figure[40];
  std::snprintf(figure, sizeof figure, "%.*f", decimals, *value);
  text += figure;
}

}  // namespace

std::string samplesCsv(const SessionReport& report) {
  // The stages as the session ran them, from their first start to their last end; a
  // session made up elsewhere has its stages' passes alone.
  std::vector<StageSpan> spans;
  for (const StageTime& stage : report.record.stages) spans.push_back({stage.name, stage.from, stage.to});
  if (spans.empty()) spans = stageSpans(report.verdict.copies);
  std::string text = "seconds,temperature_c,scaling_mhz,arm_mhz,throttled,phase,stage,input_volts,power_watts,core_volts,kernel_lines";
  for (const std::string& fan : report.record.fanNames) {
    text += ',';
    text += field("fan_rpm:" + fan);
  }
  // A card check's passes are its fill's steps, which begin only after its class speeds:
  // its own columns say where it stood at each sample instead.
  const auto generic = [](const CopyVerdict& copy) { return copy.load != "card"; };
  for (const CopyVerdict& copy : report.verdict.copies) {
    if (!generic(copy)) continue;
    text += ',';
    text += field(copy.label + " " + copy.unit);
  }
  const bool card = report.record.card.has_value();
  if (card) text += ",card_phase,card_bytes,card_mb_s";
  text += "\n";
  char value[64];
  const kernel_log::Seen& kernel = report.record.kernel;
  double previous = -1;  // the first row has the lines from the session's start
  for (const TimelineSample& sample : report.samples) {
    std::snprintf(value, sizeof value, "%.1f,", sample.at);
    text += value;
    if (sample.celsius) {
      std::snprintf(value, sizeof value, "%.1f", *sample.celsius);
      text += value;
    }
    std::snprintf(value, sizeof value, ",%d,%d,", sample.scalingMHz, sample.armMHz);
    text += value;
    if (sample.throttle) {
      std::snprintf(value, sizeof value, "0x%X", *sample.throttle);
      text += value;
    }
    text += ",";
    text += phaseOf(report.phases, sample.at);
    text += ",";
    if (phaseAt(report.phases, sample.at) == Phase::load) {
      const auto span = std::find_if(spans.begin(), spans.end(),
                                     [&](const StageSpan& s) { return sample.at >= s.from && sample.at <= s.to; });
      if (span != spans.end()) text += span->stage;
    }
    const PowerReading* power = readingNear(report.record.power, sample.at, report.request.interval);
    const PowerReading none;
    if (power == nullptr) power = &none;
    cell(text, power->inputVolts, kInputVoltsDecimals);
    cell(text, power->boardWatts, kWattsDecimals);
    cell(text, power->coreVolts, kCoreVoltsDecimals);
    cell(text, kernel.read ? std::optional<double>(static_cast<double>(kernel.linesIn(previous, sample.at))) : std::nullopt,
         0);
    previous = sample.at;
    for (std::size_t fan = 0; fan < report.record.fanNames.size(); ++fan)
      cell(text, fan < power->fanRpm.size() ? power->fanRpm[fan] : std::nullopt, 0);
    for (const CopyVerdict& copy : report.verdict.copies) {
      if (!generic(copy)) continue;
      text += ",";
      if (const auto speed = speedAt(copy, sample.at)) text += passSpeedText(*speed);
    }
    if (card) {
      // The latest progress the session had read by the sample's moment, within the check.
      const auto& moments = report.record.cardMoments;
      const auto after = std::upper_bound(moments.begin(), moments.end(), sample.at,
                                          [](double at, const CardMoment& moment) { return at < moment.at; });
      const bool within = after != moments.begin() && phaseAt(report.phases, sample.at) == Phase::load &&
                          std::prev(after)->phase != "done";
      if (within) {
        std::snprintf(value, sizeof value, ",%s,%llu,", std::prev(after)->phase.c_str(),
                      static_cast<unsigned long long>(std::prev(after)->bytes));
        text += value;
        if (std::prev(after)->mbPerSecond > 0) {
          std::snprintf(value, sizeof value, "%.2f", std::prev(after)->mbPerSecond);
          text += value;
        }
      } else {
        text += ",,,";
      }
    }
    text += "\n";
  }
  return text;
}

}  // namespace boardsuite
