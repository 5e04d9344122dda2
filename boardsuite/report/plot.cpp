/*
 * Turns ranges of values and times into axes and writes them to an SVG. valueScale and timeScale
 * choose a tick step and return a Scale; the drawing functions place each line and label through
 * its ticks() and at(), so gridlines and labels agree when given the same Scale. Label widths are
 * estimated from character counts, which decides how far a legend entry moves the next one along
 * and where a text is cut.
 */
#include "report/plot.h"

#include <cmath>
#include <cstdio>

namespace boardsuite::plot {

namespace {

// Takes the first of 1, 2, 5 or 10 times a power of ten that is no smaller than a fifth of the
// span: 26.5 gives 5.3, so 10. The span must be above zero for the logarithm; the 1.0001 forgives
// rounding in the division.
double roundStep(double span) {
  const double raw = span / 5;
  const double magnitude = std::pow(10, std::floor(std::log10(raw)));
  for (double factor : {1.0, 2.0, 5.0})
    if (raw <= factor * magnitude * 1.0001) return factor * magnitude;
  return 10 * magnitude;
}

}  // namespace

Scale valueScale(double low, double high, double from, double to, bool fromZero) {
  if (fromZero) low = std::min(0.0, low);
  // Equal limits would make Scale::at divide by zero. A flat 50 opens to 47.5 and 52.5, which the
  // rounding below takes to 47 and 53 in steps of 1.
  if (!(high > low)) {
    const double room = std::max(1.0, std::fabs(high) * 0.05);
    high += room;
    if (!fromZero) low -= room;
  }
  const double step = roundStep(high - low);
  // Limits move outward to whole steps, so 41.3 to 67.8 becomes 40 to 70. The 1e-9 keeps a limit
  // already on a step from gaining another.
  return {std::floor(low / step + 1e-9) * step, std::ceil(high / step - 1e-9) * step, from, to, step};
}

Scale timeScale(double low, double high, double from, double to) {
  if (!(high > low)) high = low + 1;
  const double span = high - low;
  double step = 1;
  // The first candidate giving ten steps or fewer wins: 754 s passes over 60 and takes 120.
  for (double candidate : {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400}) {
    step = candidate;
    if (span / candidate <= 10) break;
  }
  // Beyond ten days: round numbers of days.
  if (span / step > 10) step = 86400 * roundStep(span / 86400 / 2);
  return {low, high, from, to, step};
}

std::vector<double> Scale::ticks() const {
  std::vector<double> values;
  if (!(step > 0) || !std::isfinite(low) || !std::isfinite(high)) return values;
  // Ticks are whole steps from the origin, not from low: low 7, origin 5 and step 10 start at 15.
  const double first = origin + std::ceil((low - origin) / step - 1e-9) * step;
  // A step too small to change the value, or more ticks than any axis has room for,
  // ends the run.
  for (int i = 0; i <= kMostTicks; ++i) {
    const double value = first + i * step;
    if (value > high + step * 1e-6 || (!values.empty() && value == values.back())) break;
    values.push_back(value);
  }
  return values;
}

std::string tickText(double value, double step) {
  char text[32];
  const int decimals = step >= 1 ? 0 : step >= 0.1 ? 1 : 2;
  // A value within a millionth of a step of zero is rounding left over, and would otherwise print
  // as "-0.0".
  std::snprintf(text, sizeof text, "%.*f", decimals, std::fabs(value) < step * 1e-6 ? 0.0 : value);
  return text;
}

const char* clockName(const std::string& machine, bool deviceTree) {
  const bool arm = deviceTree || machine.rfind("arm", 0) == 0 || machine.rfind("aarch64", 0) == 0;
  return arm ? "ARM clock" : "CPU clock";
}

std::string clockText(double seconds) {
  // Beyond what a long holds the figure would be no time at all.
  if (!(std::fabs(seconds) < 1e15)) return "-";
  // Rounding comes before the split into fields, so 59.7 reads "1:00" and never "0:60"; -0.4
  // rounds to zero and loses its sign.
  const long whole = std::lround(std::fabs(seconds));
  char text[32];
  const char* sign = seconds < 0 && whole > 0 ? "-" : "";
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%s%ld:%02ld:%02ld", sign, whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%s%ld:%02ld", sign, whole / 60, whole % 60);
  return text;
}

void valueAxis(SvgWriter& svg, const Scale& y, double x, double left, double right, bool onLeft,
               const std::string& title, const std::string& colour, bool grid) {
  for (double value : y.ticks()) {
    const double at = y.at(value);
    if (grid) svg.line(left, at, right, at, kGrid);
    svg.line(x, at, x + (onLeft ? -4 : 4), at, colour);
    svg.text(x + (onLeft ? -7 : 7), at + 4, tickText(value, y.step), onLeft ? "end" : "start", 11, colour);
  }
  svg.line(x, y.from, x, y.to, colour);
  const double middle = (y.from + y.to) / 2;
  svg.text(onLeft ? x - 52 : x + 56, middle, title, "middle", 12, colour, onLeft ? -90 : 90);
}

void timeGrid(SvgWriter& svg, const Scale& x, double top, double bottom) {
  for (double value : x.ticks())
    svg.line(x.at(value), top, x.at(value), bottom, kGrid);
}

void timeLabels(SvgWriter& svg, const Scale& x, double y, const std::string& title) {
  svg.line(x.from, y, x.to, y, kInk);
  for (double value : x.ticks()) {
    svg.line(x.at(value), y, x.at(value), y + 5, kInk);
    svg.text(x.at(value), y + 18, clockText(value - x.origin), "middle", 11, kInk);
  }
  svg.text((x.from + x.to) / 2, y + 36, title, "middle", 12, kInk);
}

double textWidth(const std::string& text, int size) {
  // UTF-8 continuation bytes take no width of their own.
  double characters = 0;
  for (unsigned char c : text) characters += (c & 0xC0) == 0x80 ? 0 : 1;
  return characters * size * 0.58;
}

std::string shortened(const std::string& text, double width, int size, bool prose) {
  // textWidth's average is near for words of mixed letters, short for "WWW".
  auto widest = [size, prose](const std::string& t) { return textWidth(t, size) / (prose ? 1 : 0.58); };
  if (widest(text) <= width) return text;
  std::string cut = text;
  // Continuation bytes go first, then the byte that leads them, so each pass removes one whole
  // character. Where not even the ellipsis fits, it is still returned alone.
  while (!cut.empty() && widest(cut + "\u2026") > width) {
    while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
    if (!cut.empty()) cut.pop_back();
  }
  return cut + "\u2026";
}

void LegendRow::line(const std::string& colour, const std::string& label, const std::string& dash) {
  svg.line(x, y - 4, x + 18, y - 4, colour, 2.5, dash);
  svg.text(x + 23, y, label, "start", 11, kInk);
  x += 23 + textWidth(label) + 16;
}

void LegendRow::block(const std::string& colour, const std::string& label, double opacity) {
  svg.rect(x, y - 9, 18, 10, colour, opacity);
  svg.text(x + 23, y, label, "start", 11, kInk);
  x += 23 + textWidth(label) + 16;
}

void LegendRow::marker(const std::string& colour, const std::string& label) {
  svg.circle(x + 9, y - 4, 4, colour, "#ffffff");
  svg.text(x + 23, y, label, "start", 11, kInk);
  x += 23 + textWidth(label) + 16;
}

void LegendRow::words(const std::string& text, const std::string& colour) {
  svg.text(x, y, text, "start", 11, colour);
  x += textWidth(text) + 16;
}

}  // namespace boardsuite::plot
