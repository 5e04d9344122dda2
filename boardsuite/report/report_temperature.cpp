// report.svg's top panel: the temperature and the ARM clock against time, each on its own
// axis where it was measured, and the legend above it with the flags that were set.
#include "report/report_picture.h"

#include "judge/throttle.h"

namespace boardsuite::report_picture {

// Relies on draw() having set bandsTop_, plotTop_ and plotBottom_, and on the ground, shading and
// time grid being drawn already, since later shapes cover earlier ones.
void ReportPicture::temperaturePanel(SvgWriter& svg) const {
  const CoolingFigures& cooling = report_.cooling;
  const std::string clock = plot::clockName(report_.board.machine, report_.board.deviceTree);
  double lowC = 1e9, highC = -1e9;
  int highMHz = 0;
  for (const TimelineSample& sample : report_.samples) {
    if (sample.celsius) lowC = std::min(lowC, *sample.celsius), highC = std::max(highC, *sample.celsius);
    highMHz = std::max(highMHz, sample.armMHz);
  }
  const Scale celsius = valueScale(lowC, highC, plotBottom_, plotTop_);
  // The clock's axis starts at 0 and reaches at least 100, so a session whose samples hold no
  // clock still gets a range of some height.
  const Scale mhz = valueScale(0, std::max(highMHz, 100), plotBottom_, plotTop_, true);
  Points temperatures, clocks;
  for (const TimelineSample& sample : report_.samples) {
    if (sample.celsius) temperatures.add(x(sample.at), celsius.at(*sample.celsius));
    // A clock of 0 counts as no reading and is skipped; the single polyline then joins the
    // neighbours across it, where drawRuns would break the line.
    if (sample.armMHz > 0) clocks.add(x(sample.at), mhz.at(sample.armMHz));
  }
  if (cooling.temperatureMeasured)
    valueAxis(svg, celsius, kLeft, kLeft, kRight, true, "temperature (°C)", kTemperatureColour, true);
  // The clock's axis takes over the last flag only where no temperature axis was drawn with it.
  if (cooling.clockMeasured)
    valueAxis(svg, mhz, kRight, kLeft, kRight, false, clock + " (MHz)", kClockColour, !cooling.temperatureMeasured);
  // Clock first, so that the temperature's thicker line stays on top where they cross.
  if (!clocks.empty()) svg.polyline(clocks.text(), kClockColour, 1.5);
  if (!temperatures.empty()) svg.polyline(temperatures.text(), kTemperatureColour, 2);

  const double middle = (plotTop_ + plotBottom_) / 2;
  if (report_.samples.empty()) {
    svg.text((kLeft + kRight) / 2, middle, "no monitor samples", "middle", 14, "#888888");
  } else {
    // The offsets keep the two notes 22 apart when both are missing.
    if (!cooling.temperatureMeasured)
      svg.text((kLeft + kRight) / 2, middle - 10, "temperature not measured", "middle", 14, "#888888");
    if (!cooling.clockMeasured)
      svg.text((kLeft + kRight) / 2, middle + 12, clock + " not measured", "middle", 14, "#888888");
  }

  LegendRow legend{svg, kLeft, bandsTop_ - 6};  // above the bands, below the title's lines
  if (cooling.temperatureMeasured) legend.line(kTemperatureColour, "temperature");
  if (cooling.clockMeasured) legend.line(kClockColour, clock);
  // Asked before flags_, which is empty both when nothing was measured and when no flag was set.
  if (!cooling.throttlingMeasured)
    legend.words(kNotAvailable, "#888888");
  else if (flags_.empty())
    legend.words("no throttling flag was set", kInk);
  for (const FlagLane& lane : flags_) legend.block(lane.style->colour, lane.style->name, 0.6);
  if (!kernelLanes_.empty()) legend.block(kKernelColour, "kernel's log lines", 1);
}

}  // namespace boardsuite::report_picture
