// report.svg: one picture of the session. Under its title a FAIL's first reason, shortened
// to fit, and the figures. On top, temperature and ARM clock against time,
// the phases and stages as labelled bands above them, one lane per throttling flag where
// it was set, and the flags' stretches shaded through every panel. Below, where measured,
// the fans' lane and the power panel, then one panel per stage with its speeds in its own
// unit: each copy's line for a few copies, else the median over the copies and their
// min-max band, so that 4 copies and 64 read alike. Under the time axis, a card check's
// fill speed by the gigabyte and its class speeds.
#include "report/report_picture.h"
#include "report/session_report.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace boardsuite {

namespace report_picture {

namespace {

// The verdict's colour: green for a clean pass, amber for a pass that throttled, red for
// a failure, grey for a run cut short.
const char* verdictColour(const std::string& word) {
  if (word == "PASS") return "#1a7f37";
  if (word == "PASS-THROTTLED") return "#b26a00";
  if (word == "INTERRUPTED") return "#555555";
  return "#b42318";
}

std::vector<Stretch> flagStretches(const std::vector<ThrottleReading>& throttle, unsigned bit, double interval) {
  std::vector<Stretch> stretches;
  bool open = false;
  for (const ThrottleReading& reading : throttle) {
    const bool set = reading.bits && ((*reading.bits >> bit) & 1u);
    if (set && !open) stretches.push_back({reading.at, reading.at + interval});
    if (set) stretches.back().to = reading.at + interval;
    open = set;
  }
  return stretches;
}

std::string degrees(double celsius) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f °C", celsius);
  return text;
}

// The picture's typographic apostrophe in place of the console's.
std::string curly(std::string words) {
  for (std::size_t at; (at = words.find('\'')) != std::string::npos;) words.replace(at, 1, "\u2019");
  return words;
}

// The figures in one line under the title.
std::string coolingLine(const SessionReport& report) {
  const CoolingFigures& cooling = report.cooling;
  const std::string none = "not measured";
  std::string text = "idle " + (cooling.idleC ? degrees(*cooling.idleC) : none);
  text += "  \u00b7  peak ";
  text += !cooling.peakC            ? none
          : cooling.peakAtSeconds ? degrees(*cooling.peakC) + " at " + clockText(*cooling.peakAtSeconds)
          : cooling.peakFlat      ? degrees(*cooling.peakC) + ", flat"
                                  : degrees(*cooling.peakC) + " at rest, no load";
  text += "  \u00b7  steady " + (cooling.steadyC ? degrees(*cooling.steadyC) : none);
  text += "  \u00b7  first throttle ";
  text += !cooling.throttlingMeasured         ? none
          : cooling.firstThrottleSeconds ? clockText(*cooling.firstThrottleSeconds)
                                         : std::string("never");
  text += "  \u00b7  full clock " + (cooling.fullClockShare ? percent(*cooling.fullClockShare) : none);
  if (report.phases.cooldownEnd)
    text += "  \u00b7  cool-down " + (cooling.cooldownSeconds ? clockText(*cooling.cooldownSeconds)
                               : cooling.idleC          ? std::string("not reached")
                                                        : none);
  return text + "  (times from " + curly(clockOrigin(report.phases)) + ")";
}

}  // namespace

std::string percent(double share) {
  char text[16];
  std::snprintf(text, sizeof text, "%.0f %%", 100 * share);
  return text;
}

ReportPicture::ReportPicture(const SessionReport& report) : report_(report), panels_(stagePanels(report)) {
  // The card check's speeds are drawn in its own panels, write and read apart by the
  // gigabyte: a panel of its steps against time would run the two into one line, and
  // from the check's start, where its class speeds ran first.
  if (report.record.card)
    panels_.erase(std::remove_if(panels_.begin(), panels_.end(), [](const StagePanel& p) { return p.stage == "card"; }),
                  panels_.end());
  for (const FlagStyle& flag : kFlagStyles) {
    std::vector<Stretch> stretches = flagStretches(report.record.throttle, flag.bit, report.request.interval);
    if (!stretches.empty()) flags_.push_back({&flag, std::move(stretches)});
  }
  for (kernel_log::Class c : kernel_log::kAllClasses)
    if (report.record.kernel.of(c).count > 0) kernelLanes_.push_back(c);
  double end = std::max({report.record.seconds, report.phases.loadEnd, report.phases.cooldownEnd.value_or(0), 1.0});
  for (const TimelineSample& sample : report.samples) end = std::max(end, sample.at);
  time_ = timeScale(0, end, kLeft, kRight);
  // Told from the load's start, as every moment is; the idle phase before it is negative.
  time_.origin = report.phases.loadBegan ? report.phases.loadStart : 0;
  // Only what some reading measured gets its place: a board without them has no empty panel.
  for (const PowerReading& reading : report.record.power) {
    watts_ = watts_ || (reading.boardWatts && std::isfinite(*reading.boardWatts));
    volts_ = volts_ || (reading.inputVolts && std::isfinite(*reading.inputVolts));
    for (const std::optional<double>& rpm : reading.fanRpm) fans_ = fans_ || (rpm && std::isfinite(*rpm));
  }
  if (fans_) layFanLegend();
}

std::string ReportPicture::draw() {
  // A FAIL's first reason takes a line of its own under the title.
  bandsTop_ = 78 + (failReason().empty() ? 0 : kReasonLine);
  lanesTop_ = bandsTop_ + 2 * (kBandHeight + 2);
  plotTop_ = lanesTop_ + static_cast<double>(flags_.size() + kernelLanes_.size()) * (kLaneHeight + 2) + 4;
  plotBottom_ = plotTop_ + kTemperaturePlot;
  extents_ = {{plotTop_, kTemperaturePlot}};
  double y = plotBottom_ + 16;
  // Each panel below: its heading's room, the panel, and the space before the next.
  auto below = [&](double heading, double height) {
    extents_.push_back({y + heading, height});
    y += heading + height + 14;
    return extents_.back().top;
  };
  if (fans_) fanTop_ = below(18 + (fanRows_ - 1) * kLegendRowHeight, kFanPlot);
  if (watts_ || volts_) powerTop_ = below(22, kPowerPlot);
  for (std::size_t i = 0; i < panels_.size(); ++i) speedTops_.push_back(below(22, kSpeedPlot));
  const double timeAxisAt = extents_.size() == 1 ? plotBottom_ : y - 14;
  const double cardTop = timeAxisAt + 50;
  SvgWriter svg(kWidth, static_cast<int>(cardTop + cardHeight()));

  title(svg);
  for (const Extent& panel : extents_) svg.rect(kLeft, panel.top, kRight - kLeft, panel.height, kPanel);
  shading(svg);
  bands(svg);
  for (const Extent& panel : extents_) timeGrid(svg, time_, panel.top, panel.top + panel.height);
  temperaturePanel(svg);
  if (fans_) fanLane(svg);
  if (watts_ || volts_) powerPanel(svg);
  for (std::size_t i = 0; i < panels_.size(); ++i) speedPanel(svg, panels_[i], speedTops_[i]);
  interruption(svg, timeAxisAt);
  loadStart(svg, timeAxisAt);
  timeLabels(svg, time_, timeAxisAt, "time from " + curly(clockOrigin(report_.phases)) + " (min:s)");
  cardPanels(svg, cardTop);
  return svg.finish();
}

void ReportPicture::title(SvgWriter& svg) const {
  const std::string word = verdictWord(report_);
  std::string text = "boardsuite " + report_.request.command;
  if (!report_.request.label.empty()) text += " \u201c" + report_.request.label + "\u201d";
  text += " on " + report_.board.model + ", " + utcText(report_.record.startedWall) + ": ";
  svg.spans(kWidth / 2.0, 26,
            {{text, kInk}, {word + (report_.verdict.interrupted ? " (incomplete: stopped)" : ""), verdictColour(word)}},
            "middle", 15);
  const std::string why = failReason();
  if (!why.empty()) svg.text(kWidth / 2.0, 46, why, "middle", 12, verdictColour(word));
  svg.text(kWidth / 2.0, 48 + (why.empty() ? 0 : kReasonLine), coolingLine(report_), "middle", 11, kInk);
}

std::string ReportPicture::failReason() const {
  const Outcome said = outcome(report_);
  if (said.word != "FAIL" || said.reasons.empty()) return "";
  return shortened(said.reasons.front(), kWidth - 40, 12, true);
}

void ReportPicture::shading(SvgWriter& svg) const {
  for (const FlagLane& lane : flags_) {
    for (const Stretch& stretch : lane.stretches) {
      const double from = x(stretch.from), width = std::max(1.0, x(stretch.to) - from);
      for (const Extent& panel : extents_) svg.rect(from, panel.top, width, panel.height, lane.style->colour, 0.16);
    }
  }
  // Where nothing was sampled (the session held up): marked, not drawn as a quiet stretch.
  for (const Stretch& gap : report_.gaps) {
    const double from = x(gap.from), width = std::max(1.0, x(gap.to) - from);
    for (const Extent& panel : extents_) svg.rect(from, panel.top, width, panel.height, "#808080", 0.3);
    if (textWidth("no samples", 10) + 4 < width) svg.text(from + width / 2, plotTop_ + 14, "no samples", "middle", 10, kInk);
  }
}

void ReportPicture::loadStart(SvgWriter& svg, double bottom) const {
  if (time_.origin <= time_.low) return;
  const double at = x(time_.origin);
  svg.line(at, plotTop_, at, bottom, kInk, 1, "4 3");
}

void ReportPicture::interruption(SvgWriter& svg, double bottom) const {
  if (!report_.verdict.interrupted) return;
  const double at = x(report_.record.seconds);
  svg.line(at, bandsTop_, at, bottom, kBlack, 1.5, "5 3");
  const std::string said = report_.record.interruptedBy == SIGTERM ? "SIGTERM" : "Ctrl-C";
  svg.text(at - 4, plotTop_ + 14, "stopped (" + said + ")", "end", 11, kBlack);
}

}  // namespace report_picture

std::string reportSvg(const SessionReport& report) { return report_picture::ReportPicture(report).draw(); }

}  // namespace boardsuite
