// compare.svg: every session's temperature in one panel and its ARM clock in another,
// against the time from the start of its load, so that set-ups of different lengths
// line up where the work began; a mark where each first throttled; its power (a panel per
// source: the board's rails, the processor's package) and its input volts with its limit
// where any session measured them; one legend row per session with the figures that tell
// them apart, and a FAIL's first reason under its row. Under the time axis, where any
// session ran a card check, its class speeds and what its fill read back whole.
#include "compare/compare.h"
#include "compare/compare_card.h"
#include "judge/power_figures.h"
#include "report/plot.h"
#include "report/svg_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace boardsuite {

namespace {

using namespace plot;

// Height of the temperature panel in the drawing's units; the clock panel takes 0.7 of it and each
// supply panel 0.6.
constexpr double kPlot = 220;
// Seven colours by eight dashes: 56 sessions before a line looks like another's.
constexpr const char* kDashes[] = {"", "6 3", "2 2", "10 3 2 3", "1 4", "12 4", "6 2 2 2 2 2", "3 6"};

struct Style {
  const char* colour;
  const char* dash;
};

// The colour moves on with every session and the dash once per full round of colours: with seven
// colours, session 9 gets colour 2 and dash 1, and session 56 is back to the pair of session 0.
// Legend and panels both call this with the session's index, which is what ties a line to its
// legend row.
Style styleOf(std::size_t i) {
  constexpr std::size_t colours = std::size(kSeries);
  return {kSeries[i % colours], kDashes[(i / colours) % std::size(kDashes)]};
}

const char* colourOf(std::size_t i) { return styleOf(i).colour; }

// The sample nearest the moment.
const ComparedSample* nearest(const ComparedSession& session, double at) {
  // Stays null for a session without samples, so callers must test it. On a tie the earlier sample
  // wins. The pointer leads into session.samples and lasts no longer than that vector.
  const ComparedSample* best = nullptr;
  for (const ComparedSample& sample : session.samples)
    if (best == nullptr || std::fabs(sample.at - at) < std::fabs(best->at - at)) best = &sample;
  return best;
}

// A supply panel: one reading of every session that has it, on its own axis. The power
// has a panel per source: the board's rails and the processor's package are not one figure.
struct SupplyPanel {
  std::string title;
  std::optional<double> ComparedSample::*value;
  bool fromZero;
  double least;  // the axis's least span: a steady reading's wobble should not fill it
  std::optional<std::string> source;  // the power's; none for the input volts
  double top = 0;
  bool holds(const ComparedSession& s) const { return !source || s.powerSource == *source; }
};

bool anyOf(const ComparedSession& s, std::optional<double> ComparedSample::*value) {
  for (const ComparedSample& sample : s.samples)
    if (sample.*value) return true;
  return false;
}

// The panels some session measured: a power panel per source in the order the sessions
// give them, then the input volts.
std::vector<SupplyPanel> supplyPanels(const std::vector<ComparedSession>& sessions) {
  std::vector<SupplyPanel> panels;
  for (const ComparedSession& s : sessions) {
    if (!anyOf(s, &ComparedSample::watts)) continue;
    if (std::any_of(panels.begin(), panels.end(), [&](const SupplyPanel& p) { return *p.source == s.powerSource; }))
      continue;
    const std::string from = s.powerSource.empty() ? std::string("source not recorded") : s.powerSource;
    panels.push_back({powerNoun(s.powerSource) + " (W), " + from, &ComparedSample::watts, true, 1, s.powerSource});
  }
  if (std::any_of(sessions.begin(), sessions.end(), [](const ComparedSession& s) {
        return anyOf(s, &ComparedSample::inputVolts);
      }))
    panels.push_back({"input (V)", &ComparedSample::inputVolts, false, 0.2, std::nullopt});
  return panels;
}

void drawSupply(SvgWriter& svg, const std::vector<ComparedSession>& sessions, const SupplyPanel& panel,
                const Scale& time) {
  const double bottom = panel.top + kPlot * 0.6;
  const bool volts = !panel.source;
  double low = 1e300, high = -1e300;
  for (const ComparedSession& s : sessions) {
    if (!panel.holds(s)) continue;
    for (const ComparedSample& sample : s.samples)
      if (const auto& v = sample.*panel.value) low = std::min(low, *v), high = std::max(high, *v);
    // Each session's limit in view beside its volts.
    if (volts && s.minInputVolts && anyOf(s, panel.value))
      low = std::min(low, *s.minInputVolts), high = std::max(high, *s.minInputVolts);
  }
  if (high - low < panel.least) {
    const double middle = (low + high) / 2;
    low = std::max(0.0, middle - panel.least / 2);
    high = low + panel.least;
  }
  const Scale y = valueScale(low, high, bottom, panel.top, panel.fromZero);
  svg.rect(kLeft, panel.top, kRight - kLeft, bottom - panel.top, kPanel);
  timeGrid(svg, time, panel.top, bottom);
  valueAxis(svg, y, kLeft, kLeft, kRight, true, panel.title, kInk, true);
  svg.line(time.at(0), panel.top, time.at(0), bottom, kInk, 1, "4 3");
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    if (!panel.holds(sessions[i])) continue;
    Points line;
    for (const ComparedSample& sample : sessions[i].samples)
      if (const auto& v = sample.*panel.value) line.add(time.at(sample.at), y.at(*v));
    if (!line.empty()) svg.polyline(line.text(), styleOf(i).colour, 1.5, styleOf(i).dash);
    if (!volts || !sessions[i].minInputVolts || line.empty()) continue;
    const double at = y.at(*sessions[i].minInputVolts);
    svg.line(kLeft, at, kRight, at, styleOf(i).colour, 1, "2 4");
    char label[64];
    std::snprintf(label, sizeof label, "%s limit %.2f V", sessions[i].label.c_str(), *sessions[i].minInputVolts);
    svg.text(kRight - 4, at - 3, shortened(label, (kRight - kLeft) / 2, 10), "end", 10, styleOf(i).colour);
  }
}

// The time axis under the panels, its ticks in one unit with its title: min:s, or h:min:s
// for all where any tick is an hour or more from the load's start (a day's session).
void timeAxis(SvgWriter& svg, const Scale& time, double y) {
  const std::vector<double> ticks = time.ticks();
  const bool hours = std::any_of(ticks.begin(), ticks.end(), [](double at) { return std::fabs(at) >= 3600 - 0.5; });
  svg.line(time.from, y, time.to, y, kInk);
  for (double at : ticks) {
    const long whole = std::lround(std::fabs(at));
    char label[40];
    const char* sign = at < 0 && whole > 0 ? "-" : "";
    if (hours)
      std::snprintf(label, sizeof label, "%s%ld:%02ld:%02ld", sign, whole / 3600, whole / 60 % 60, whole % 60);
    else
      std::snprintf(label, sizeof label, "%s%ld:%02ld", sign, whole / 60, whole % 60);
    svg.line(time.at(at), y, time.at(at), y + 5, kInk);
    svg.text(time.at(at), y + 18, label, "middle", 11, kInk);
  }
  svg.text((time.from + time.to) / 2, y + 36,
           hours ? "time from the load\u2019s start (h:min:s)" : "time from the load\u2019s start (min:s)", "middle",
           12, kInk);
}

std::string legendText(const ComparedSession& s) {
  char peak[48] = "temperature not measured";
  if (s.peakC) std::snprintf(peak, sizeof peak, "peak %.1f °C", *s.peakC);
  std::string text = s.label + ": " + s.command + ", " + s.verdict + ", " + peak;
  if (s.steadyC) {
    char steady[32];
    std::snprintf(steady, sizeof steady, ", steady %.1f °C", *s.steadyC);
    text += steady;
  }
  text += !s.throttlingAvailable   ? ", throttling not available"
          : s.firstThrottleSeconds ? ", first throttle " + clockText(*s.firstThrottleSeconds)
                                   : std::string(", never throttled");
  char supply[96];
  if (s.wattsPeak) {
    std::snprintf(supply, sizeof supply, ", peak %.1f W %s (%s)", *s.wattsPeak, powerNoun(s.powerSource).c_str(),
                  powerSourceWord(s.powerSource).c_str());
    text += supply;
  }
  if (s.inputVoltsMin) std::snprintf(supply, sizeof supply, ", lowest %.2f V", *s.inputVoltsMin), text += supply;
  if (s.inputVoltsSag) std::snprintf(supply, sizeof supply, ", sag %.2f V", *s.inputVoltsSag), text += supply;
  if (s.minInputVolts && s.secondsBelowLimit) {
    std::snprintf(supply, sizeof supply, ", below %.2f V for %s", *s.minInputVolts, clockText(*s.secondsBelowLimit).c_str());
    text += supply;
  }
  return text;
}

// The rows a session's legend takes: its own, and a FAIL's first reason under it.
bool saysWhy(const ComparedSession& s) { return s.verdict == "FAIL" && !s.firstReason.empty(); }

double legendRows(const std::vector<ComparedSession>& sessions) {
  double rows = 0;
  for (const ComparedSession& s : sessions) rows += saysWhy(s) ? 2 : 1;
  return rows;
}

}  // namespace

std::string compareSvg(const std::vector<ComparedSession>& sessions) {
  double first = 0, last = 1, lowC = 1e9, highC = -1e9;
  int highMHz = 0;
  for (const ComparedSession& s : sessions) {
    for (const ComparedSample& sample : s.samples) {
      first = std::min(first, sample.at);
      last = std::max(last, sample.at);
      if (sample.celsius) lowC = std::min(lowC, *sample.celsius), highC = std::max(highC, *sample.celsius);
      highMHz = std::max(highMHz, sample.armMHz);
    }
  }
  const bool anyTemperature = lowC <= highC;
  const double legendTop = 50;
  const double topA = legendTop + 16.0 * legendRows(sessions) + 14;
  const double bottomA = topA + kPlot;
  const double topB = bottomA + 24;
  const double bottomB = topB + kPlot * 0.7;
  // The supply's panels below, each where some session measured its reading.
  std::vector<SupplyPanel> supply = supplyPanels(sessions);
  double bottom = bottomB;
  for (SupplyPanel& panel : supply) {
    panel.top = bottom + 24;
    bottom = panel.top + kPlot * 0.6;
  }
  // Card checks' figures under the time axis: they are not drawn against time.
  SvgWriter svg(kWidth, static_cast<int>(bottom + 50 + cardPanelHeight(sessions)));

  svg.text(kWidth / 2.0, 26,
           "boardsuite compare: " + std::to_string(sessions.size()) + (sessions.size() == 1 ? " session" : " sessions") +
               ", aligned at the start of each load",
           "middle", 15, kInk);
  double rowAt = legendTop;
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    LegendRow row{svg, kLeft, rowAt};
    row.line(styleOf(i).colour, legendText(sessions[i]), styleOf(i).dash);
    rowAt += 16;
    if (!saysWhy(sessions[i])) continue;
    // Why it failed, under its row: the verdict's first reason, shortened to the picture.
    svg.text(kLeft + 23, rowAt, shortened(sessions[i].firstReason, kWidth - kLeft - 33, 11, true), "start", 11, "#b42318");
    rowAt += 16;
  }
  LegendRow marks{svg, kRight - 120, legendTop};
  marks.marker(kInk, "first throttle");

  const Scale time = timeScale(first, last, kLeft, kRight);
  const Scale celsius = valueScale(lowC, highC, bottomA, topA);
  const Scale mhz = valueScale(0, std::max(highMHz, 100), bottomB, topB, true);
  svg.rect(kLeft, topA, kRight - kLeft, kPlot, kPanel);
  svg.rect(kLeft, topB, kRight - kLeft, bottomB - topB, kPanel);
  timeGrid(svg, time, topA, bottomA);
  timeGrid(svg, time, topB, bottomB);
  if (anyTemperature)
    valueAxis(svg, celsius, kLeft, kLeft, kRight, true, "temperature (°C)", kInk, true);
  else
    svg.text((kLeft + kRight) / 2, (topA + bottomA) / 2, "temperature not measured", "middle", 14, "#888888");
  // As each session's console named it; boards of both kinds share the plain word.
  std::string clock;
  for (const ComparedSession& s : sessions) {
    const std::string name = plot::clockName(s.machine, s.deviceTree);
    clock = clock.empty() || clock == name ? name : "clock";
  }
  if (highMHz > 0)
    valueAxis(svg, mhz, kLeft, kLeft, kRight, true, clock + " (MHz)", kInk, true);
  else
    svg.text((kLeft + kRight) / 2, (topB + bottomB) / 2, clock + " not measured", "middle", 14, "#888888");
  for (double top : {topA, topB}) {
    const double zero = time.at(0);
    svg.line(zero, top, zero, top == topA ? bottomA : bottomB, kInk, 1, "4 3");
  }
  svg.text(time.at(0) + 4, topA + 12, "load starts", "start", 10, kInk);

  for (std::size_t i = 0; i < sessions.size(); ++i) {
    const ComparedSession& s = sessions[i];
    const Style style = styleOf(i);
    Points temperatures, clocks;
    for (const ComparedSample& sample : s.samples) {
      if (sample.celsius) temperatures.add(time.at(sample.at), celsius.at(*sample.celsius));
      if (sample.armMHz > 0) clocks.add(time.at(sample.at), mhz.at(sample.armMHz));
    }
    if (!temperatures.empty()) svg.polyline(temperatures.text(), style.colour, 2, style.dash);
    if (!clocks.empty()) svg.polyline(clocks.text(), style.colour, 1.5, style.dash);
    if (!s.firstThrottleSeconds) continue;
    if (const ComparedSample* at = nearest(s, *s.firstThrottleSeconds)) {
      const double x = time.at(*s.firstThrottleSeconds);
      if (at->celsius) svg.circle(x, celsius.at(*at->celsius), 5, style.colour, "#ffffff");
      if (at->armMHz > 0) svg.circle(x, mhz.at(at->armMHz), 5, style.colour, "#ffffff");
    }
  }
  for (const SupplyPanel& panel : supply) drawSupply(svg, sessions, panel, time);
  timeAxis(svg, time, bottom);
  drawCardPanel(svg, sessions, bottom + 50, colourOf);
  return svg.finish();
}

}  // namespace boardsuite
