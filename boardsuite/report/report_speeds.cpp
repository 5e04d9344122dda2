// report.svg's speed panels, one per stage (per load of a mix) in its own unit: each
// copy's line for a few copies, else the median over the copies and their least-to-most
// band.
#include "report/report_picture.h"

#include <cmath>
#include <cstdio>

namespace boardsuite::report_picture {

std::vector<StagePanel> stagePanels(const SessionReport& report) {
  std::vector<StagePanel> panels;
  for (const CopyVerdict& copy : report.verdict.copies) {
    const std::string group = copy.group();
    auto panel = std::find_if(panels.begin(), panels.end(), [&](const StagePanel& p) { return p.stage == group; });
    if (panel == panels.end()) panel = panels.insert(panels.end(), StagePanel{group, {}, "", {}, {}});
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

namespace {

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

}  // namespace

void ReportPicture::speedPanel(SvgWriter& svg, const StagePanel& panel, double top) const {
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

void ReportPicture::drawSpread(SvgWriter& svg, const std::vector<Spread>& spans, const Scale& speed) const {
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

}  // namespace boardsuite::report_picture
