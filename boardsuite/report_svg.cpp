// report.svg: temperature and ARM clock against time above, each copy's pass speed below,
// throttled stretches shaded across both, with axes, units and a legend.
#include "session_report.h"
#include "svg_writer.h"
#include "throttle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace boardsuite {

namespace {

constexpr int kWidth = 960;
// The height with one row of legend for the copies; reportSvg adds to it for further rows.
constexpr int kHeight = 660;
constexpr double kLeft = 80;
constexpr double kRight = kWidth - 80;
constexpr const char* kTemperatureColour = "#d62728";
constexpr const char* kClockColour = "#1f77b4";
constexpr const char* kThrottleColour = "#ff9f1c";
// Used in turn by position in the list of copies, starting over after the last; curve and legend
// must index it alike.
constexpr const char* kCopyColours[] = {"#2ca02c", "#9467bd", "#8c564b", "#e377c2", "#7f7f7f",
                                        "#bcbd22", "#17becf", "#1f77b4", "#ff7f0e", "#d62728"};

// A scale from values to pixels, with round tick steps.
struct Axis {
  double low = 0;
  double high = 1;
  double top = 0;     // pixel of high
  double bottom = 0;  // pixel of low
  // Pixels grow downwards, so larger values get smaller results: with low 0, high 100, top 90 and
  // bottom 330, the value 25 lands at 330 - 0.25 * 240 = 270. high must differ from low.
  double at(double value) const { return bottom - (value - low) / (high - low) * (bottom - top); }
};

// Picks the smallest of 1, 2, 5 or 10 times a power of ten that covers a fifth of the span. A span
// of 60 gives raw 12 and magnitude 10, so the step is 20. The span must be above zero for the
// logarithm.
double tickStep(double span) {
  const double raw = span / 5;
  const double magnitude = std::pow(10, std::floor(std::log10(raw)));
  for (double factor : {1.0, 2.0, 5.0})
    if (raw <= factor * magnitude) return factor * magnitude;
  return 10 * magnitude;
}

// Round limits around the values, with a little room.
Axis axisFor(double low, double high, double top, double bottom, bool fromZero = false) {
  if (fromZero) low = std::min(0.0, low);
  // Equal limits would leave tickStep no span and at() a division by zero. A constant 50 becomes
  // 49 to 51, or 0 to 1 when all values are 0 and the axis starts from zero.
  if (!(high > low)) {
    high = low + 1;
    if (!fromZero) low -= 1;
  }
  const double step = tickStep(high - low);
  // Rounds outwards to whole steps, so the values stay inside: 43.2 to 61.7 has step 5 and becomes
  // 40 to 65.
  return {std::floor(low / step) * step, std::ceil(high / step) * step, top, bottom};
}

std::string tickLabel(double value) {
  char text[32];
  std::snprintf(text, sizeof text, std::fabs(value) >= 10 || value == std::floor(value) ? "%.0f" : "%.1f", value);
  return text;
}

void verticalAxis(SvgWriter& svg, const Axis& axis, double x, bool left, const std::string& title,
                  const std::string& colour) {
  svg.line(x, axis.top, x, axis.bottom, colour);
  const double step = tickStep(axis.high - axis.low);
  // The half step of slack keeps the last tick when repeated addition has carried value a hair
  // past high.
  for (double value = axis.low; value <= axis.high + step / 2; value += step) {
    const double y = axis.at(value);
    svg.line(x, y, x + (left ? -5 : 5), y, colour);
    svg.text(x + (left ? -8 : 8), y + 4, tickLabel(value), left ? "end" : "start", 11, colour);
  }
  const double middle = (axis.top + axis.bottom) / 2;
  const double titleX = left ? x - 55 : x + 60;
  // The left title reads upwards and the right one downwards, each turned about its own middle.
  svg.text(titleX, middle, title, "middle", 12, colour, left ? -90 : 90);
}

void timeAxis(SvgWriter& svg, const Axis& time, double y) {
  svg.line(kLeft, y, kRight, y, "#444");
  // For a session of 130 s the step is 50, with ticks at 0, 50 and 100. The half step of slack
  // that verticalAxis allows would add one at 150, outside the panel.
  const double step = tickStep(time.high - time.low);
  // The time axis ends where the session did, not on a round value: no tick beyond it.
  for (double value = time.low; value <= time.high + step * 1e-6; value += step) {
    const double x = kLeft + (value - time.low) / (time.high - time.low) * (kRight - kLeft);
    svg.line(x, y, x, y + 5, "#444");
    svg.text(x, y + 18, tickLabel(value), "middle", 11, "#444");
  }
  svg.text((kLeft + kRight) / 2, y + 36, "time since the start (s)", "middle", 12, "#444");
}

// Entries side by side, on further rows where the panel's width is used up.
constexpr double kLegendRow = 16;

// An estimate, as no font is measured here: 24 pixels up to the label, 6.5 for each byte of it and
// 10 before the next entry.
double swatchWidth(const std::string& label) { return 34 + 6.5 * static_cast<double>(label.size()); }

// Counts the rows before anything is drawn, since the picture's height depends on them. Its
// wrapping test must stay the same as the one in Legend::swatch, or the room reserved would not
// match the rows drawn. Labels of ten characters take 99 pixels each, so eight fit in a row and a
// ninth starts the second.
int legendRows(const std::vector<std::string>& labels) {
  int rows = 1;
  double x = kLeft;
  for (const std::string& label : labels) {
    if (x > kLeft && x + swatchWidth(label) > kRight) ++rows, x = kLeft;
    x += swatchWidth(label);
  }
  return rows;
}

// A pen that moves on with each entry: x is where the next one starts, y the baseline of its text.
struct Legend {
  SvgWriter& svg;
  double x;
  double y;
  void swatch(const std::string& colour, const std::string& label, bool block = false) {
    // An entry too wide for the panel stays on its row if it is the first there, so no empty row
    // comes before it.
    if (x > kLeft && x + swatchWidth(label) > kRight) x = kLeft, y += kLegendRow;
    if (block)
      svg.rect(x, y - 9, 18, 10, colour, 0.35);
    else
      svg.line(x, y - 4, x + 18, y - 4, colour, 2.5);
    svg.text(x + 24, y, label, "start", 11);
    x += swatchWidth(label);
  }
};

}  // namespace

std::string reportSvg(const SessionReport& report) {
  // Speeds in more than one unit (MFLOPS, MB/s, FPS) share no scale: each copy is then
  // drawn against its own median, and its legend says what that median is.
  std::string unit;
  for (const CopyVerdict& copy : report.verdict.copies)
    if (!copy.unit.empty() && unit.find(copy.unit) == std::string::npos) unit += (unit.empty() ? "" : ", ") + copy.unit;
  // Copies in MFLOPS and MB/s make unit "MFLOPS, MB/s"; the comma is the sign of more than one
  // unit, so a single unit must not contain one.
  const bool relative = unit.find(',') != std::string::npos;
  std::vector<std::string> copyLabels;
  for (const CopyVerdict& copy : report.verdict.copies) {
    // One label for every copy, also one without speeds, so that positions here match those in the
    // list of copies.
    copyLabels.push_back(copy.label);
    if (relative && !copy.unit.empty()) {
      char median[64] = "";
      // As many figures as a reader of the picture needs, no more.
      if (copy.speed)
        std::snprintf(median, sizeof median, copy.speed->median >= 100 ? "median %.0f " : "median %.3g ",
                      copy.speed->median);
      copyLabels.back().append(" (").append(median).append(copy.unit).append(")");
    }
  }
  // The height to plot: the speed itself, or its percentage of the copy's median, so 90 against a
  // median of 120 is 75. Without a usable median it is NAN, which both loops over the passes test
  // for.
  auto shown = [relative](const CopyVerdict& copy, double speed) {
    if (!relative) return speed;
    return copy.speed && copy.speed->median > 0 ? 100 * speed / copy.speed->median : NAN;
  };
  // Needs the finished labels, medians included, as their lengths decide the rows. Three rows give
  // 32 pixels: the picture grows to 692 and the lower panel moves down to 432 through 612.
  const double moreRows = kLegendRow * (legendRows(copyLabels) - 1);

  SvgWriter svg(kWidth, kHeight + static_cast<int>(moreRows));
  const double topA = 90, bottomA = 330, topB = 400 + moreRows, bottomB = 580 + moreRows;
  // At least one second, because xOf and timeAxis divide by it; a sample taken after the recorded
  // end stretches the axis to hold it.
  double end = std::max(report.record.seconds, 1.0);
  for (const TimelineSample& sample : report.samples) end = std::max(end, sample.at);
  const Axis time{0, end, 0, 0};
  auto xOf = [&](double at) { return kLeft + at / end * (kRight - kLeft); };

  std::string title = "boardsuite " + report.request.command + " on " + report.board.model + ", " +
                      utcText(report.record.startedWall) + ": " + (report.verdict.pass ? "PASS" : "FAIL");
  if (report.verdict.interrupted) title += " (incomplete: stopped)";
  svg.text(kWidth / 2.0, 28, title, "middle", 15, report.verdict.pass ? "#1a7f37" : "#b42318");

  // The panels, then the throttled stretches over them, behind the lines.
  svg.rect(kLeft, topA, kRight - kLeft, bottomA - topA, "#f7f7f7");
  svg.rect(kLeft, topB, kRight - kLeft, bottomB - topB, "#f7f7f7");
  for (const Stretch& stretch : report.stretches) {
    // Cut to the time axis, and widened below to at least one pixel so that a very short stretch
    // still shows.
    const double from = xOf(std::max(0.0, stretch.from));
    const double to = xOf(std::min(end, stretch.to));
    svg.rect(from, topA, std::max(1.0, to - from), bottomA - topA, kThrottleColour, 0.3);
    svg.rect(from, topB, std::max(1.0, to - from), bottomB - topB, kThrottleColour, 0.3);
  }

  // Upper panel: temperature (left axis) and ARM clock (right axis).
  double lowC = 1e9, highC = -1e9;
  int highMHz = 0;
  for (const TimelineSample& sample : report.samples) {
    if (sample.celsius) lowC = std::min(lowC, *sample.celsius), highC = std::max(highC, *sample.celsius);
    highMHz = std::max(highMHz, sample.armMHz);
  }
  const bool measured = lowC <= highC;
  if (!measured) lowC = 20, highC = 80;
  const Axis celsius = axisFor(lowC, highC, topA, bottomA);
  const Axis mhz = axisFor(0, std::max(highMHz, 100), topA, bottomA, true);
  Points temperatures, clocks;
  for (const TimelineSample& sample : report.samples) {
    // Samples without a temperature add no point, so the line runs straight across the gap.
    if (sample.celsius) temperatures.add(xOf(sample.at), celsius.at(*sample.celsius));
    clocks.add(xOf(sample.at), mhz.at(sample.armMHz));
  }
  if (!clocks.empty()) svg.polyline(clocks.text(), kClockColour);
  if (!temperatures.empty()) svg.polyline(temperatures.text(), kTemperatureColour);
  verticalAxis(svg, celsius, kLeft, true, "temperature (°C)", kTemperatureColour);
  verticalAxis(svg, mhz, kRight, false, "ARM clock (MHz)", kClockColour);
  timeAxis(svg, time, bottomA);
  if (report.samples.empty())
    svg.text((kLeft + kRight) / 2, (topA + bottomA) / 2, "no monitor samples", "middle", 14, "#888");

  // Lower panel: each copy's pass speed, a step for each pass.
  double highSpeed = 0;
  for (const CopyVerdict& copy : report.verdict.copies) {
    for (const Pass& pass : copy.passList)
      if (const double value = shown(copy, pass.speed); std::isfinite(value)) highSpeed = std::max(highSpeed, value);
  }
  // The floor of 1 gives the axis a height even when no pass has a speed to show.
  const Axis speed = axisFor(0, std::max(highSpeed, 1.0), topB, bottomB, true);
  std::size_t colour = 0;
  for (const CopyVerdict& copy : report.verdict.copies) {
    Points steps;
    double at = copy.startedAt;
    for (const Pass& pass : copy.passList) {
      const double value = shown(copy, pass.speed);
      // Ends the curve instead of skipping the pass: without its seconds added to at, later passes
      // would be drawn too early.
      if (at < 0 || !std::isfinite(value)) break;
      // Two points at one height make the level of a pass, and the next pass starts at the same x.
      // A copy started at 2 with passes of 3 and 4 seconds is level from 2 to 5 and from 5 to 9.
      steps.add(xOf(at), speed.at(value));
      at += pass.seconds;
      steps.add(xOf(std::min(at, end)), speed.at(value));
    }
    if (!steps.empty()) svg.polyline(steps.text(), kCopyColours[colour % std::size(kCopyColours)], 2);
    // Counted for copies without a curve too, to stay in step with the legend.
    ++colour;
  }
  verticalAxis(svg, speed, kLeft, true,
               relative ? std::string("pass speed (% of the copy's median)")
                        : "pass speed (" + (unit.empty() ? std::string("none") : unit) + ")",
               "#444");
  timeAxis(svg, time, bottomB);

  // Legend above each panel.
  Legend upper{svg, kLeft, topA - 14};
  upper.swatch(kTemperatureColour, measured ? "temperature" : "temperature (not measured)");
  upper.swatch(kClockColour, "ARM clock");
  if (report.throttlingAvailable)
    upper.swatch(kThrottleColour, "throttled (firmware flags now)", true);
  else
    upper.svg.text(upper.x, upper.y, kNotAvailable, "start", 11, "#888");
  // The first row is at 386 however many there are; further rows fill the space that moreRows
  // opened, the last ending 14 above the panel.
  Legend lower{svg, kLeft, topB - 14 - moreRows};
  for (std::size_t i = 0; i < copyLabels.size(); ++i)
    lower.swatch(kCopyColours[i % std::size(kCopyColours)], copyLabels[i]);
  return svg.finish();
}

}  // namespace boardsuite
