// Every moment a person reads is told on one clock, the load's: a scripted Pi 5 session with
// a minute at rest before its load, so that a moment told on the session's clock instead
// reads a minute later, and each case below sees which clock its moment is on.
#include "compare/compare.h"
#include "judge/throttle.h"
#include "named_session.h"
#include "programs/result_text.h"
#include "report/plot.h"
#include "report/session_report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>

using namespace boardsuite;

namespace {

constexpr double kLimit = 4.95;

// The session, its input below the limit for part of the load and one storage line of the
// kernel's in it.
SessionReport session() {
  SessionReport report = scripted::namedReport("pi5");
  report.request.minInputVolts = kLimit;
  report.power = powerFigures(report.record, report.phases, kLimit, report.request.interval);
  kernel_log::ClassSeen& storage = report.record.kernel.classes[static_cast<std::size_t>(kernel_log::Class::storage)];
  report.record.kernel.read = true;
  storage.count = 1;
  storage.first = storage.last = report.phases.loadStart + 95;
  storage.lines.push_back({kernel_log::Class::storage, storage.first, 3, 0, "mmc0: timeout", false});
  return report;
}

// The hottest and the first throttled sample of the load, on the session's clock.
double peakAt(const SessionReport& report) {
  const TimelineSample* peak = nullptr;
  for (const TimelineSample& sample : report.samples)
    if (sample.celsius && sample.at >= report.phases.loadStart && sample.at <= report.phases.loadEnd &&
        (peak == nullptr || *sample.celsius > *peak->celsius))
      peak = &sample;
  return peak->at;
}

double throttledAt(const SessionReport& report) {
  for (const TimelineSample& sample : report.samples)
    if (sample.throttle && throttledNow(*sample.throttle)) return sample.at;
  return -1;
}

template <class... Values>
std::string formatted(const char* format, Values... values) {
  char text[160];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// compare's table of the session, written as a run writes it and read back.
std::string compared(SessionReport report) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("one-clock-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  report.request.out = folder.string();
  EXPECT_TRUE(writeReportFiles(report, -1));
  const LoadedSessions loaded = loadSessions({folder.string()});
  std::filesystem::remove_all(folder);
  EXPECT_EQ(loaded.sessions.size(), 1u);
  return loaded.sessions.empty() ? "" : compareTable(loaded.sessions);
}

// Where the report's time axis puts its 0:00, in seconds of the session: from the x of
// its labels 0:00 and 2:00 (ticks every two minutes).
double axisZeroAt(const std::string& svg) {
  auto labelX = [&](const std::string& label) {
    const std::regex tick("<text x=\"([0-9.]+)\" y=\"[0-9.]+\" font-size=\"11\" text-anchor=\"middle\" "
                          "fill=\"#333333\">" + label + "</text>");
    std::smatch found;
    return std::regex_search(svg, found, tick) ? std::stod(found[1]) : -1;
  };
  const double zero = labelX("0:00"), two = labelX("2:00");
  if (zero < 0 || two <= zero) return -1;
  return (zero - plot::kLeft) * 120 / (two - zero);
}

TEST(OneClock, EveryMomentShownCountsFromTheLoadsStart) {
  const SessionReport report = session();
  const double start = report.phases.loadStart;
  ASSERT_GE(start, 59) << "a minute at rest before the load";
  ASSERT_FALSE(report.falls.empty());
  ASSERT_TRUE(report.power.inputVoltsMinAt && report.power.belowLimitFrom);
  const double peak = peakAt(report), throttled = throttledAt(report), fall = report.falls.front().at;
  const double low = *report.power.inputVoltsMinAt, below = *report.power.belowLimitFrom;
  const double lowest = *report.power.inputVoltsMin;
  const double kernel = start + 95;
  const std::string console = verdictText(report), verdict = verdictLine(report), svg = reportSvg(report);
  const std::string table = compared(report);
  const std::string utc = utcText(report.record.startedWall, fall).substr(11);

  // Each moment as shown, given its moment on the session's clock: shown from the load's
  // start, never from the session's.
  const struct {
    const char* where;
    const std::string& text;
    std::function<std::string(double)> shown;
    double at;
  } cases[] = {
      {"cooling peak", console, [](double s) { return "C   at " + minutesText(s) + " into the load\n"; }, peak},
      {"first throttle", console,
       [](double s) { return formatted("first throttle       %6s     into the load\n", minutesText(s).c_str()); },
       throttled},
      {"supply line's lowest", console,
       [&](double s) { return formatted("lowest %.2f V at %s into the load", lowest, minutesText(s).c_str()); }, low},
      {"supply line's first below", console, [](double s) { return ", from " + minutesText(s) + " into it"; }, below},
      {"verdict's first below", verdict, [](double s) { return ", from " + minutesText(s) + " ("; }, below},
      {"verdict's lowest", verdict,
       [&](double s) { return formatted("; lowest %.2f V at %s (", lowest, minutesText(s).c_str()); }, low},
      {"clock fall", console,
       [&](double s) { return formatted("   %7s  %s", plot::clockText(s).c_str(), utc.c_str()); }, fall},
      {"kernel line", console, [](double s) { return "storage 1 line at " + minutesText(s) + " into the load"; },
       kernel},
      {"report heading's peak", svg, [](double s) { return " at " + plot::clockText(s) + "  \u00b7  steady "; }, peak},
      {"report heading's throttle", svg, [](double s) { return "first throttle " + plot::clockText(s) + "  \u00b7"; },
       throttled},
      {"report's supply heading", svg,
       [&](double s) { return formatted("lowest %.2f V at %s, sag ", lowest, plot::clockText(s).c_str()); }, low},
      {"compare's Peak at", table,
       [&](double s) { return formatted("%6.1f  %7s", *report.cooling.peakC, plot::clockText(s).c_str()); }, peak},
      {"compare's Low at", table,
       [&](double s) { return formatted("%6.2f  %7s", *report.power.inputVoltsSag, plot::clockText(s).c_str()); }, low},
  };
  for (const auto& c : cases) {
    EXPECT_NE(c.text.find(c.shown(c.at - start)), std::string::npos) << c.where << ": " << c.shown(c.at - start)
                                                                     << "\n" << c.text;
    EXPECT_EQ(c.text.find(c.shown(c.at)), std::string::npos) << c.where << " on the session's clock";
  }
  // The clock named once where the moments are many.
  for (const auto& [where, text, named] :
       {std::tuple{"verdict", verdict, "(times from the load's start)\n"},
        {"clock falls", console, " (min:s from the load's start; UTC)\n"},
        {"report heading", svg, "(times from the load\u2019s start)<"},
        {"report axis", svg, ">time from the load\u2019s start (min:s)<"},
        {"compare's table", table, " Times in min:s from the load's start."}})
    EXPECT_NE(text.find(named), std::string::npos) << where << ": " << named;
  // The axis's 0:00 where the load began, the idle phase before it.
  EXPECT_NEAR(axisZeroAt(svg), start, 2);
}

}  // namespace

namespace {

// A temperature that never rose: its peak is no moment, and never one before the load.
TEST(OneClock, AFlatTemperatureHasNoMomentOfItsPeak) {
  SessionReport report = session();
  for (TimelineSample& sample : report.samples) {
    // Warmest at rest, a little before the load: where a peak looked for anywhere would fall.
    const bool warmest = sample.at < report.phases.loadStart && sample.at >= report.phases.loadStart - 15;
    sample.celsius = warmest ? 45.4 : 45.2;
  }
  report.cooling = coolingFigures(report.samples, report.phases, report.verdict.copies);
  EXPECT_TRUE(report.cooling.peakFlat);
  EXPECT_EQ(report.cooling.peakC, 45.2);
  EXPECT_FALSE(report.cooling.peakAtSeconds);
  const std::string console = verdictText(report), svg = reportSvg(report);
  EXPECT_NE(console.find("   peak                   45.2 C   flat: never above the warmest reading at rest\n"),
            std::string::npos)
      << console;
  EXPECT_NE(svg.find("  \u00b7  peak 45.2 °C, flat  \u00b7  "), std::string::npos);
  const nlohmann::json cooling = nlohmann::json::parse(summaryJson(report))["cooling"];
  EXPECT_EQ(cooling["peak_flat"], true);
  EXPECT_TRUE(cooling["peak_at_seconds"].is_null());
  const std::string table = compared(report);
  EXPECT_NE(table.find("  45.2     flat  "), std::string::npos) << table;
  for (const std::string& text : {console, svg, table}) {
    EXPECT_EQ(text.find("before the load"), std::string::npos) << text;
    EXPECT_EQ(text.find("at -0:"), std::string::npos) << text;
  }
  // A board that does warm under load has its peak's moment again.
  for (TimelineSample& sample : report.samples)
    if (sample.at > report.phases.loadStart + 30 && sample.at < report.phases.loadStart + 40) sample.celsius = 47;
  report.cooling = coolingFigures(report.samples, report.phases, report.verdict.copies);
  EXPECT_FALSE(report.cooling.peakFlat);
  ASSERT_TRUE(report.cooling.peakAtSeconds);
  EXPECT_GT(*report.cooling.peakAtSeconds, 30);
  EXPECT_LT(*report.cooling.peakAtSeconds, 40);
}

}  // namespace
