// What report.svg and compare.svg draw alike: scales with round ticks, axes with
// gridlines, times as m:ss, and one colour-blind-safe palette (Okabe and Ito's).
#pragma once

#include "report/svg_writer.h"

#include <string>
#include <vector>

namespace boardsuite::plot {

inline constexpr const char* kOrange = "#E69F00";
inline constexpr const char* kSkyBlue = "#56B4E9";
inline constexpr const char* kGreen = "#009E73";
inline constexpr const char* kYellow = "#F0E442";
inline constexpr const char* kBlue = "#0072B2";
inline constexpr const char* kVermillion = "#D55E00";
inline constexpr const char* kPurple = "#CC79A7";
inline constexpr const char* kBlack = "#000000";
// For series that need no meaning of their own: the palette without its yellow, which
// reads poorly as a line on white.
inline constexpr const char* kSeries[] = {kBlue, kOrange, kGreen, kVermillion, kPurple, kSkyBlue, kBlack};

// Both pictures are this wide, their plots between these two lines.
inline constexpr int kWidth = 960;
inline constexpr double kLeft = 80;
inline constexpr double kRight = kWidth - 80;

inline constexpr const char* kInk = "#333333";
inline constexpr const char* kGrid = "#e3e3e3";
inline constexpr const char* kPanel = "#fafafa";

// Values to pixels along one direction; pixels may run either way.
struct Scale {
  double low = 0;
  double high = 1;
  double from = 0;  // the pixel of low
  double to = 1;    // the pixel of high
  double step = 1;  // between ticks
  double origin = 0;  // the value a time axis counts from: ticks fall on it and its steps
  double at(double value) const { return from + (value - low) / (high - low) * (to - from); }
  // The tick values from low to high, at most kMostTicks + 1 of them.
  std::vector<double> ticks() const;
};
inline constexpr int kMostTicks = 100;

// Round limits around the values and a round step between about five ticks. fromZero:
// the scale starts at 0 (or below it).
Scale valueScale(double low, double high, double from, double to, bool fromZero = false);
// Time in seconds, exactly from low to high, ticked at round seconds or minutes.
Scale timeScale(double low, double high, double from, double to);

std::string tickText(double value, double step);
// "1:05", "12:00", "1:02:03", "-0:30".
std::string clockText(double seconds);

// The clock's name for the machine (uname's): "ARM clock" on an ARM board (or one named
// by its device tree), the firmware's word, else "CPU clock", alike on the console and
// in every picture.
const char* clockName(const std::string& machine, bool deviceTree = false);

// Ticks, their labels and gridlines across the plot from left to right; the title beside.
void valueAxis(SvgWriter& svg, const Scale& y, double x, double left, double right, bool onLeft,
               const std::string& title, const std::string& colour, bool grid);
// Gridlines from top to bottom at every tick, labels under bottom when asked, each tick
// told from the scale's origin.
void timeGrid(SvgWriter& svg, const Scale& x, double top, double bottom);
void timeLabels(SvgWriter& svg, const Scale& x, double y, const std::string& title);

// A run of swatches with their names along one row.
struct LegendRow {
  SvgWriter& svg;
  double x;
  double y;
  void line(const std::string& colour, const std::string& label, const std::string& dash = "");
  void block(const std::string& colour, const std::string& label, double opacity = 0.45);
  void marker(const std::string& colour, const std::string& label);
  void words(const std::string& text, const std::string& colour = kInk);
};
// The width a label of that many characters takes at the legend's size, near enough.
double textWidth(const std::string& text, int size = 11);
// The text cut to fit the width, with an ellipsis; whole where it fits. Cut between
// characters, never inside one. A name is measured as if every character were as wide as
// the widest glyph (a name of "WWW" must fit too); prose, by textWidth's average.
std::string shortened(const std::string& text, double width, int size = 11, bool prose = false);

}  // namespace boardsuite::plot
