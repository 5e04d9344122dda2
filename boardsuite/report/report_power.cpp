// report.svg's supply panels: each fan's rpm in a lane under the clock, and the board's
// power with the input volts, each on its own axis, the supply limit drawn where one was
// asked. A line breaks where a reading is missing or the sampler was held up, so that
// nothing is drawn across what was not measured.
#include "report/report_picture.h"

#include <cmath>
#include <cstdio>

namespace boardsuite::report_picture {

namespace {

std::optional<double> finite(const std::optional<double>& value) {
  return value && std::isfinite(*value) ? value : std::nullopt;
}

// The readings' least and most of the value; low above high where none holds it.
template <class Value>
std::pair<double, double> rangeOf(const std::vector<PowerReading>& readings, Value value) {
  double low = 1e300, high = -1e300;
  for (const PowerReading& reading : readings)
    if (const auto v = finite(value(reading))) low = std::min(low, *v), high = std::max(high, *v);
  return {low, high};
}

// One polyline for each run of readings that hold the value without a gap between them.
template <class Value>
void drawRuns(SvgWriter& svg, const std::vector<PowerReading>& readings, Value value, const Scale& time,
              const Scale& y, const char* colour, double width, int interval) {
  Points run;
  double last = 0;
  auto flush = [&] {
    if (!run.empty()) svg.polyline(run.text(), colour, width);
    run = Points();
  };
  for (const PowerReading& reading : readings) {
    const auto v = finite(value(reading));
    if (!v || (!run.empty() && reading.at - last > kGapIntervals * interval)) flush();
    if (!v) continue;
    run.add(time.at(std::clamp(reading.at, time.low, time.high)), y.at(*v));
    last = reading.at;
  }
  flush();
}

// The i-th fan's rpm of a reading.
auto fan(std::size_t i) {
  return [i](const PowerReading& r) { return i < r.fanRpm.size() ? r.fanRpm[i] : std::nullopt; };
}

// The fans' heading, as its width places the legend.
std::string fanHeading(std::size_t fans) { return fans == 1 ? "fan" : "fans"; }

std::string voltsText(double volts) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f V", volts);
  return text;
}

}  // namespace

void ReportPicture::layFanLegend() {
  const SessionRecord& record = report_.record;
  // As LegendRow spaces its entries: a line's sample before the words, room after them.
  constexpr double kSample = 23, kApart = 16;
  const double from = kLeft + textWidth(fanHeading(record.fanNames.size()), 12) + 24;
  double x = from;
  int row = 0;
  fanKeys_.clear();
  for (std::size_t i = 0; i < record.fanNames.size(); ++i) {
    const auto [low, most] = rangeOf(record.power, fan(i));
    const bool measured = low <= most;
    const double sample = measured ? kSample : 0;
    const std::string whole = record.fanNames[i] + (measured ? "" : " not measured");
    // Many fans, or long names, wrap onto further rows; a name no row holds is shortened,
    // so that even at its widest it ends inside the picture, on a row of its own.
    const std::string text = shortened(whole, kWidth - from - sample);
    const bool alone = text != whole;
    const double width = sample + textWidth(text);
    if (x > from && (alone || x + width > kRight)) x = from, ++row;
    fanKeys_.push_back({text, measured, x, row});
    x += alone ? kWidth : width + kApart;
  }
  fanRows_ = row + 1;
}

void ReportPicture::fanLane(SvgWriter& svg) const {
  const SessionRecord& record = report_.record;
  const double bottom = fanTop_ + kFanPlot;
  double high = 0;
  for (std::size_t i = 0; i < record.fanNames.size(); ++i) high = std::max(high, rangeOf(record.power, fan(i)).second);
  // Every other round tick: a lane this low has room for about three labels.
  Scale rpm = valueScale(0, std::max(high, 100.0), bottom, fanTop_, true);
  rpm.step *= 2;
  rpm.high = std::ceil(rpm.high / rpm.step - 1e-9) * rpm.step;
  valueAxis(svg, rpm, kRight, kLeft, kRight, false, "rpm", kInk, true);

  // The heading on the legend's first row, the rows down to the lane.
  const double firstRow = fanTop_ - 6 - (fanRows_ - 1) * kLegendRowHeight;
  svg.text(kLeft, firstRow, fanHeading(record.fanNames.size()), "start", 12, kInk);
  for (std::size_t i = 0; i < record.fanNames.size() && i < fanKeys_.size(); ++i) {
    const FanKey& key = fanKeys_[i];
    LegendRow legend{svg, key.x, firstRow + key.row * kLegendRowHeight};
    if (!key.measured) {
      legend.words(key.text, "#888888");
      continue;
    }
    const char* colour = kFanColours[i % std::size(kFanColours)];
    legend.line(colour, key.text);
    drawRuns(svg, record.power, fan(i), time_, rpm, colour, 1.5, report_.request.interval);
  }
}

// The heading's figures, as the verdict's supply line gives them, on the axis's clock.
std::string ReportPicture::supplyHeading() const {
  const PowerFigures& power = report_.power;
  char part[96];
  std::string volts, watts;
  if (power.inputVoltsIdle) std::snprintf(part, sizeof part, "%.2f V at rest", *power.inputVoltsIdle), volts = part;
  if (power.inputVoltsMin) {
    std::snprintf(part, sizeof part, "%slowest %.2f V at %s", volts.empty() ? "" : ", ", *power.inputVoltsMin,
                  clockText(onTheClock(report_.phases, power.inputVoltsMinAt.value_or(0))).c_str());
    volts += part;
  }
  if (power.inputVoltsSag) std::snprintf(part, sizeof part, ", sag %.2f V", *power.inputVoltsSag), volts += part;
  if (power.limit && power.secondsBelowLimit && power.belowLimitFrom) {
    std::snprintf(part, sizeof part, ", below %.2f V for %s", *power.limit, clockText(*power.secondsBelowLimit).c_str());
    volts += part;
  }
  if (power.wattsPeak && power.wattsMedian)
    std::snprintf(part, sizeof part, "%s %.1f W peak, %.1f W median", powerNoun(power.source).c_str(),
                  *power.wattsPeak, *power.wattsMedian),
        watts = part;
  std::string heading = "supply";
  if (!volts.empty()) heading += ": input " + volts;
  if (!watts.empty()) heading += (volts.empty() ? ": " : "; ") + watts;
  return heading;
}

void ReportPicture::powerPanel(SvgWriter& svg) const {
  const SessionRecord& record = report_.record;
  const double bottom = powerTop_ + kPowerPlot;
  auto watts = [](const PowerReading& r) { return r.boardWatts; };
  auto volts = [](const PowerReading& r) { return r.inputVolts; };
  const std::optional<double> limit = finite(report_.request.minInputVolts);

  // Each axis's title in its line's colour says which line is which.
  const std::string heading = supplyHeading();
  svg.text(kLeft, powerTop_ - 7, heading, "start", 12, kInk);
  LegendRow legend{svg, kLeft + textWidth(heading, 12) + 24, powerTop_ - 7};
  if (watts_ && !record.powerSource.empty())
    svg.text(kRight - 4, powerTop_ + 12, powerNoun(record.powerSource) + " from the " + record.powerSource, "end", 10,
             "#666666");

  if (watts_) {
    // Room above the lines for the source's note.
    const Scale scale = valueScale(0, 1.15 * rangeOf(record.power, watts).second, bottom, powerTop_, true);
    valueAxis(svg, scale, kLeft, kLeft, kRight, true, powerNoun(record.powerSource) + " (W)", kWattsColour, true);
    drawRuns(svg, record.power, watts, time_, scale, kWattsColour, 2, report_.request.interval);
  } else {
    legend.words("board power not measured", "#888888");
  }
  if (!volts_) {
    legend.words("input volts not measured", "#888888");
    return;
  }
  auto [low, high] = rangeOf(record.power, volts);
  if (limit) low = std::min(low, *limit), high = std::max(high, *limit);
  // A fifth of a volt at least: a steady supply's hundredths should not fill the panel.
  if (high - low < 0.2) {
    const double middle = (low + high) / 2;
    low = middle - 0.1, high = middle + 0.1;
  }
  high += 0.15 * (high - low);
  const Scale scale = valueScale(low, high, bottom, powerTop_);
  // Alone, the volts take the left axis and its grid.
  valueAxis(svg, scale, watts_ ? kRight : kLeft, kLeft, kRight, !watts_, "input (V)", kVoltsColour, !watts_);
  drawRuns(svg, record.power, volts, time_, scale, kVoltsColour, 1.5, report_.request.interval);
  const PowerFigures& power = report_.power;
  if (power.inputVoltsMin && power.inputVoltsMinAt) {
    svg.circle(x(*power.inputVoltsMinAt), scale.at(*power.inputVoltsMin), 4, kVoltsColour, "#ffffff");
    legend.marker(kVoltsColour, "lowest input under load");
  }
  if (!limit) return;
  const double at = scale.at(*limit);
  svg.line(kLeft, at, kRight, at, kVermillion, 1.5, "6 3");
  svg.text(kRight - 4, at - 4, "limit " + voltsText(*limit), "end", 10, kVermillion);
}

}  // namespace boardsuite::report_picture
