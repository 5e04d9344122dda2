// report.svg: one picture of the session. On top, temperature and ARM clock against time,
// the phases and stages as labelled bands above them, one lane per throttling flag where
// it was set, and the flags' stretches shaded through every panel. Below, one panel per
// stage with its speeds in its own unit: each copy's line for a few copies, else the
// median over the copies and their min-max band, so that 4 copies and 64 read alike.
#include "report/plot.h"
#include "report/session_report.h"
#include "report/svg_writer.h"
#include "judge/throttle.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace boardsuite {

namespace {

using namespace plot;

constexpr double kBandHeight = 16;
constexpr double kLaneHeight = 9;
constexpr double kTemperaturePlot = 210;
constexpr double kSpeedPlot = 120;
constexpr int kMostLines = 4;  // copies of a stage drawn each on its own

constexpr const char* kTemperatureColour = kVermillion;
constexpr const char* kClockColour = kBlue;
constexpr const char* kCopyColours[] = {kBlue, kOrange, kGreen, kPurple};

// One colour per flag, the names as short as a lane's label can hold.
struct FlagStyle {
  unsigned bit;
  const char* name;
  const char* colour;
};
constexpr FlagStyle kFlagStyles[] = {
    {0, "under-voltage", kPurple},
    {1, "capped", kSkyBlue},
    {2, "throttled", kOrange},
    {3, "soft limit", kYellow},
};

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

struct StagePanel {
  std::string stage;
  std::vector<const CopyVerdict*> copies;
  std::string unit;
  std::optional<double> medianSpeed;
  std::optional<double> held;
};

std::vector<StagePanel> stagePanels(const SessionReport& report) {
  std::vector<StagePanel> panels;
  for (const CopyVerdict& copy : report.verdict.copies) {
    auto panel = std::find_if(panels.begin(), panels.end(), [&](const StagePanel& p) { return p.stage == copy.stage; });
    if (panel == panels.end()) panel = panels.insert(panels.end(), StagePanel{copy.stage, {}, "", {}, {}});
    panel->copies.push_back(&copy);
    if (panel->unit.empty()) panel->unit = copy.unit;
  }
  for (StagePanel& panel : panels) {
    std::vector<double> speeds;
    for (const CopyVerdict* copy : panel.copies)
      for (const Pass& pass : copy->passList) speeds.push_back(pass.speed);
    panel.medianSpeed = median(speeds);
    for (const SpeedHeld& held : report.cooling.speedHeld)
      if (held.stage == panel.stage) panel.held = held.share;
  }
  return panels;
}

// The copies' speeds together between every two moments where a pass of one of them
// begins or ends: their median, least and most.
struct Spread {
  double from = 0;
  double to = 0;
  double median = 0;
  double low = 0;
  double high = 0;
};

std::vector<Spread> spreadOver(const std::vector<const CopyVerdict*>& copies) {
  std::vector<double> moments;
  for (const CopyVerdict* copy : copies) {
    double at = copy->startedAt;
    if (at < 0) continue;
    moments.push_back(at);
    for (const Pass& pass : copy->passList) moments.push_back(at += pass.seconds);
  }
  std::sort(moments.begin(), moments.end());
  moments.erase(std::unique(moments.begin(), moments.end()), moments.end());
  std::vector<Spread> spread;
  for (std::size_t i = 1; i < moments.size(); ++i) {
    const double middle = (moments[i - 1] + moments[i]) / 2;
    std::vector<double> speeds;
    for (const CopyVerdict* copy : copies)
      if (const auto speed = speedAt(*copy, middle)) speeds.push_back(*speed);
    if (speeds.empty()) continue;
    const auto [low, high] = std::minmax_element(speeds.begin(), speeds.end());
    spread.push_back({moments[i - 1], moments[i], *median(speeds), *low, *high});
  }
  return spread;
}

// The program all the stage's copies are of, when their labels are "<program> L<n>".
std::string commonProgram(const StagePanel& panel) {
  std::string program;
  for (const CopyVerdict* copy : panel.copies) {
    const auto space = copy->label.rfind(' ');
    if (space == std::string::npos) return "";
    const std::string mine = copy->label.substr(0, space);
    if (!program.empty() && mine != program) return "";
    program = mine;
  }
  return program;
}

std::string speedText(double value) {
  char text[32];
  // As many figures as a reader of the picture needs, no more.
  std::snprintf(text, sizeof text, value >= 100 ? "%.0f" : "%.3g", value);
  return text;
}

std::string percent(double share) {
  char text[16];
  std::snprintf(text, sizeof text, "%.0f %%", 100 * share);
  return text;
}

std::string degrees(double celsius) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f °C", celsius);
  return text;
}

// The figures in one line under the title.
std::string coolingLine(const SessionReport& report) {
  const CoolingFigures& cooling = report.cooling;
  const std::string none = "not measured";
  std::string text = "idle " + (cooling.idleC ? degrees(*cooling.idleC) : none);
  text += "  \u00b7  peak " + (cooling.peakC ? degrees(*cooling.peakC) + " at " + clockText(*cooling.peakAtSeconds) : none);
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
  return text + "  (times from the load\u2019s start)";
}

class ReportPicture {
 public:
  explicit ReportPicture(const SessionReport& report) : report_(report), panels_(stagePanels(report)) {
    for (const FlagStyle& flag : kFlagStyles) {
      std::vector<Stretch> stretches = flagStretches(report.record.throttle, flag.bit, report.request.interval);
      if (!stretches.empty()) flags_.push_back({&flag, std::move(stretches)});
    }
    double end = std::max({report.record.seconds, report.phases.loadEnd, report.phases.cooldownEnd.value_or(0), 1.0});
    for (const TimelineSample& sample : report.samples) end = std::max(end, sample.at);
    time_ = timeScale(0, end, kLeft, kRight);
  }

  std::string draw() {
    bandsTop_ = 78;
    lanesTop_ = bandsTop_ + 2 * (kBandHeight + 2);
    plotTop_ = lanesTop_ + static_cast<double>(flags_.size()) * (kLaneHeight + 2) + 4;
    plotBottom_ = plotTop_ + kTemperaturePlot;
    double y = plotBottom_ + 16;
    for (std::size_t i = 0; i < panels_.size(); ++i) {
      speedTops_.push_back(y + 22);
      y += 22 + kSpeedPlot + 14;
    }
    const double timeAxisAt = panels_.empty() ? plotBottom_ : y - 14;
    SvgWriter svg(kWidth, static_cast<int>(timeAxisAt + 50));

    title(svg);
    svg.rect(kLeft, plotTop_, kRight - kLeft, kTemperaturePlot, kPanel);
    for (double top : speedTops_) svg.rect(kLeft, top, kRight - kLeft, kSpeedPlot, kPanel);
    shading(svg);
    bands(svg);
    timeGrid(svg, time_, plotTop_, plotBottom_);
    for (double top : speedTops_) timeGrid(svg, time_, top, top + kSpeedPlot);
    temperaturePanel(svg);
    for (std::size_t i = 0; i < panels_.size(); ++i) speedPanel(svg, panels_[i], speedTops_[i]);
    interruption(svg, timeAxisAt);
    timeLabels(svg, time_, timeAxisAt, "time since the start (min:s)");
    return svg.finish();
  }

 private:
  struct FlagLane {
    const FlagStyle* style;
    std::vector<Stretch> stretches;
  };

  double x(double at) const { return time_.at(std::clamp(at, time_.low, time_.high)); }

  void title(SvgWriter& svg) const {
    const std::string word = verdictWord(report_);
    std::string text = "boardsuite " + report_.request.command;
    if (!report_.request.label.empty()) text += " \u201c" + report_.request.label + "\u201d";
    text += " on " + report_.board.model + ", " + utcText(report_.record.startedWall) + ": ";
    svg.spans(kWidth / 2.0, 26,
              {{text, kInk}, {word + (report_.verdict.interrupted ? " (incomplete: stopped)" : ""), verdictColour(word)}},
              "middle", 15);
    svg.text(kWidth / 2.0, 48, coolingLine(report_), "middle", 11, kInk);
  }

  // Each flag's stretches through every panel, faint, over the panels' ground.
  void shading(SvgWriter& svg) const {
    for (const FlagLane& lane : flags_) {
      for (const Stretch& stretch : lane.stretches) {
        const double from = x(stretch.from), width = std::max(1.0, x(stretch.to) - from);
        svg.rect(from, plotTop_, width, kTemperaturePlot, lane.style->colour, 0.16);
        for (double top : speedTops_) svg.rect(from, top, width, kSpeedPlot, lane.style->colour, 0.16);
      }
    }
    // Where nothing was sampled (the session held up): marked, not drawn as a quiet stretch.
    for (const Stretch& gap : report_.gaps) {
      const double from = x(gap.from), width = std::max(1.0, x(gap.to) - from);
      svg.rect(from, plotTop_, width, kTemperaturePlot, "#808080", 0.3);
      for (double top : speedTops_) svg.rect(from, top, width, kSpeedPlot, "#808080", 0.3);
      if (textWidth("no samples", 10) + 4 < width) svg.text(from + width / 2, plotTop_ + 14, "no samples", "middle", 10, kInk);
    }
  }

  // labels: the longest first, the first that fits is said.
  void band(SvgWriter& svg, double from, double to, double top, const std::vector<std::string>& labels,
            int shade) const {
    const double left = x(from), right = x(to);
    if (right - left < 1) return;
    svg.rect(left, top, right - left, kBandHeight, shade % 2 == 0 ? "#d9d9d9" : "#ececec");
    for (const std::string& label : labels) {
      if (textWidth(label, 10) + 4 >= right - left) continue;
      svg.text((left + right) / 2, top + 12, label, "middle", 10, kInk);
      break;
    }
  }

  void bands(SvgWriter& svg) const {
    const Phases& phases = report_.phases;
    svg.text(kLeft - 6, bandsTop_ + 12, "phase", "end", 10, kInk);
    int shade = 0;
    if (phases.idleStart && phases.idleEnd) band(svg, *phases.idleStart, *phases.idleEnd, bandsTop_, {"idle"}, shade++);
    band(svg, phases.loadStart, phases.loadEnd, bandsTop_, {"load"}, shade++);
    if (phases.cooldownEnd) band(svg, phases.loadEnd, *phases.cooldownEnd, bandsTop_, {"cool-down", "cool"}, shade++);
    const double stagesTop = bandsTop_ + kBandHeight + 2;
    svg.text(kLeft - 6, stagesTop + 12, "stage", "end", 10, kInk);
    const std::vector<StageSpan> spans = stageSpans(report_.verdict.copies);
    for (std::size_t i = 0; i < spans.size(); ++i) {
      const std::string count = std::to_string(i + 1) + "/" + std::to_string(spans.size());
      std::vector<std::string> labels = {spans[i].stage + " (" + count + ")", spans[i].stage, count};
      if (spans.size() == 1) labels.erase(labels.begin());
      band(svg, spans[i].from, spans[i].to, stagesTop, labels, static_cast<int>(i));
    }
    for (std::size_t i = 0; i < flags_.size(); ++i) {
      const double top = lanesTop_ + static_cast<double>(i) * (kLaneHeight + 2);
      svg.text(kLeft - 6, top + 8, flags_[i].style->name, "end", 9, kInk);
      svg.rect(kLeft, top, kRight - kLeft, kLaneHeight, "#f0f0f0");
      for (const Stretch& stretch : flags_[i].stretches)
        svg.rect(x(stretch.from), top, std::max(1.0, x(stretch.to) - x(stretch.from)), kLaneHeight,
                 flags_[i].style->colour);
    }
  }

  void temperaturePanel(SvgWriter& svg) const {
    const CoolingFigures& cooling = report_.cooling;
    double lowC = 1e9, highC = -1e9;
    int highMHz = 0;
    for (const TimelineSample& sample : report_.samples) {
      if (sample.celsius) lowC = std::min(lowC, *sample.celsius), highC = std::max(highC, *sample.celsius);
      highMHz = std::max(highMHz, sample.armMHz);
    }
    const Scale celsius = valueScale(lowC, highC, plotBottom_, plotTop_);
    const Scale mhz = valueScale(0, std::max(highMHz, 100), plotBottom_, plotTop_, true);
    Points temperatures, clocks;
    for (const TimelineSample& sample : report_.samples) {
      if (sample.celsius) temperatures.add(x(sample.at), celsius.at(*sample.celsius));
      if (sample.armMHz > 0) clocks.add(x(sample.at), mhz.at(sample.armMHz));
    }
    if (cooling.temperatureMeasured)
      valueAxis(svg, celsius, kLeft, kLeft, kRight, true, "temperature (°C)", kTemperatureColour, true);
    if (cooling.clockMeasured)
      valueAxis(svg, mhz, kRight, kLeft, kRight, false, "ARM clock (MHz)", kClockColour, !cooling.temperatureMeasured);
    if (!clocks.empty()) svg.polyline(clocks.text(), kClockColour, 1.5);
    if (!temperatures.empty()) svg.polyline(temperatures.text(), kTemperatureColour, 2);

    const double middle = (plotTop_ + plotBottom_) / 2;
    if (report_.samples.empty()) {
      svg.text((kLeft + kRight) / 2, middle, "no monitor samples", "middle", 14, "#888888");
    } else {
      if (!cooling.temperatureMeasured)
        svg.text((kLeft + kRight) / 2, middle - 10, "temperature not measured", "middle", 14, "#888888");
      if (!cooling.clockMeasured)
        svg.text((kLeft + kRight) / 2, middle + 12, "ARM clock not measured", "middle", 14, "#888888");
    }

    LegendRow legend{svg, kLeft, 72};
    if (cooling.temperatureMeasured) legend.line(kTemperatureColour, "temperature");
    if (cooling.clockMeasured) legend.line(kClockColour, "ARM clock");
    if (!cooling.throttlingMeasured)
      legend.words(kNotAvailable, "#888888");
    else if (flags_.empty())
      legend.words("no throttling flag was set", kInk);
    for (const FlagLane& lane : flags_) legend.block(lane.style->colour, lane.style->name, 0.6);
  }

  void speedPanel(SvgWriter& svg, const StagePanel& panel, double top) const {
    const double bottom = top + kSpeedPlot;
    const bool spread = panel.copies.size() > kMostLines;
    std::vector<Spread> spans;
    double low = 1e300, high = -1e300;
    if (spread) {
      spans = spreadOver(panel.copies);
      for (const Spread& s : spans) low = std::min(low, s.low), high = std::max(high, s.high);
    } else {
      for (const CopyVerdict* copy : panel.copies)
        for (const Pass& pass : copy->passList) low = std::min(low, pass.speed), high = std::max(high, pass.speed);
    }
    const bool any = low <= high;
    const std::string unit = panel.unit.empty() ? std::string("speed") : panel.unit;

    // The header: what the stage ran, and its legend.
    LegendRow legend{svg, kLeft, top - 7};
    // Copies of one program are told apart by their log numbers alone.
    const std::string program = panel.copies.size() > 1 ? commonProgram(panel) : "";
    std::string heading = panel.stage + ": " + std::to_string(panel.copies.size()) +
                          (panel.copies.size() == 1 ? " copy" : " copies");
    if (!program.empty()) heading += " of " + program;
    if (panel.medianSpeed) heading += ", median " + speedText(*panel.medianSpeed) + " " + unit;
    if (panel.held) heading += ", held " + percent(*panel.held);
    svg.text(kLeft, top - 7, heading, "start", 12, kInk);
    legend.x += textWidth(heading, 12) + 24;
    if (!any) {
      svg.text((kLeft + kRight) / 2, (top + bottom) / 2, "no passes", "middle", 13, "#888888");
      return;
    }
    // Near the data, but no closer than a fifth of its top: a wobble of one per cent
    // should not fill the panel.
    const double least = 0.2 * std::fabs(high);
    if (high - low < least) {
      const double middle = (low + high) / 2;
      low = std::max(0.0, middle - least / 2);
      high = low + least;
    }
    const Scale speed = valueScale(low, high, bottom, top);
    valueAxis(svg, speed, kLeft, kLeft, kRight, true, unit, kInk, true);
    if (speed.low > 0)
      svg.text(kRight - 4, top + 12, "axis from " + tickText(speed.low, speed.step) + ", not 0", "end", 10, "#666666");

    if (spread) {
      legend.line(kBlue, "median of the copies");
      legend.block(kSkyBlue, "least to most");
      drawSpread(svg, spans, speed);
      return;
    }
    for (std::size_t i = 0; i < panel.copies.size(); ++i) {
      const CopyVerdict& copy = *panel.copies[i];
      Points steps;
      double at = copy.startedAt;
      for (const Pass& pass : copy.passList) {
        if (at < 0) break;
        steps.add(x(at), speed.at(pass.speed));
        at += pass.seconds;
        steps.add(x(at), speed.at(pass.speed));
      }
      if (!steps.empty()) svg.polyline(steps.text(), kCopyColours[i], 2);
      legend.line(kCopyColours[i], program.empty() ? copy.label : copy.label.substr(program.size() + 1));
    }
  }

  void drawSpread(SvgWriter& svg, const std::vector<Spread>& spans, const Scale& speed) const {
    // Runs of spans that touch are one band and one line; a gap starts the next.
    std::size_t first = 0;
    while (first < spans.size()) {
      std::size_t last = first;
      while (last + 1 < spans.size() && spans[last + 1].from <= spans[last].to + 1e-6) ++last;
      Points band, line;
      for (std::size_t i = first; i <= last; ++i) {
        band.add(x(spans[i].from), speed.at(spans[i].high));
        band.add(x(spans[i].to), speed.at(spans[i].high));
        line.add(x(spans[i].from), speed.at(spans[i].median));
        line.add(x(spans[i].to), speed.at(spans[i].median));
      }
      for (std::size_t i = last + 1; i-- > first;) {
        band.add(x(spans[i].to), speed.at(spans[i].low));
        band.add(x(spans[i].from), speed.at(spans[i].low));
      }
      svg.polygon(band.text(), kSkyBlue, 0.45);
      svg.polyline(line.text(), kBlue, 2);
      first = last + 1;
    }
  }

  void interruption(SvgWriter& svg, double bottom) const {
    if (!report_.verdict.interrupted) return;
    const double at = x(report_.record.seconds);
    svg.line(at, bandsTop_, at, bottom, kBlack, 1.5, "5 3");
    const std::string said = report_.record.interruptedBy == SIGTERM ? "SIGTERM" : "Ctrl-C";
    svg.text(at - 4, plotTop_ + 14, "stopped (" + said + ")", "end", 11, kBlack);
  }

  const SessionReport& report_;
  std::vector<StagePanel> panels_;
  std::vector<FlagLane> flags_;
  Scale time_;
  double bandsTop_ = 0;
  double lanesTop_ = 0;
  double plotTop_ = 0;
  double plotBottom_ = 0;
  std::vector<double> speedTops_;
};

}  // namespace

std::string reportSvg(const SessionReport& report) { return ReportPicture(report).draw(); }

}  // namespace boardsuite
