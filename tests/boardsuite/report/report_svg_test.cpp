// The picture reads alike at any copy count: a few copies each drawn, many as a median
// and a band, one legend row per stage, each stage in its own unit; and it says what was
// not measured instead of drawing an empty axis; the supply and the fans get their panels
// where the board measured them.
#include "named_session.h"
#include "report/plot.h"
#include "report/report_picture.h"
#include "report/session_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

using namespace boardsuite;

namespace {

SessionReport session(const std::string& name) { return scripted::namedReport(name); }

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

int height(const std::string& svg) { return std::stoi(svg.substr(svg.find("height=\"") + 8)); }

}  // namespace

TEST(ReportSvg, ManyCopiesAreAMedianAndABand) {
  const std::string four = reportSvg(session("copies4"));
  const std::string sixteen = reportSvg(session("copies16"));
  // Temperature and clock, then the copies' lines.
  EXPECT_EQ(count(four, "<polyline"), 2 + 4);
  EXPECT_EQ(count(four, "<polygon"), 0);
  EXPECT_NE(four.find(">L4<"), std::string::npos);
  EXPECT_EQ(count(sixteen, "<polyline"), 2 + 1);
  EXPECT_EQ(count(sixteen, "<polygon"), 1);
  EXPECT_NE(sixteen.find("burnin: 16 copies of emberfloat2, median "), std::string::npos);
  EXPECT_EQ(sixteen.find(">L16<"), std::string::npos) << "no copy in the legend";
  EXPECT_EQ(height(four), height(sixteen));
}

TEST(ReportSvg, EveryStageInItsOwnPanelAndUnit) {
  const SessionReport report = session("all");
  const std::string svg = reportSvg(report);
  for (const char* heading : {">burnin: 4 copies of emberfloat2, median ", ">memory: 4 copies of intstress, median ",
                              ">loops: 4 copies of livloops, median ", ">storage: 1 copy, median ",
                              ">graphics: 1 copy, median "})
    EXPECT_NE(svg.find(heading), std::string::npos) << heading;
  for (const char* unit : {">MFLOPS</text>", ">MB/s</text>", ">FPS</text>"}) EXPECT_NE(svg.find(unit), std::string::npos) << unit;
  EXPECT_NE(svg.find(">burnin (1/5)<"), std::string::npos) << "the stage bands";
  EXPECT_NE(svg.find(">idle<"), std::string::npos);
  EXPECT_NE(svg.find(">cool-down<"), std::string::npos);
  EXPECT_NE(svg.find(", not 0<"), std::string::npos) << "speed axes near the data say so";
  EXPECT_LT(height(svg), 1400);
}

TEST(ReportSvg, FlagsHaveLanesAndColoursOfTheirOwn) {
  const std::string svg = reportSvg(session("heatsink"));
  EXPECT_NE(svg.find(">soft limit</text>"), std::string::npos);
  EXPECT_NE(svg.find(">throttled</text>"), std::string::npos);
  EXPECT_EQ(svg.find(">under-voltage</text>"), std::string::npos) << "only flags that were set";
  EXPECT_NE(svg.find("fill=\"#E69F00\""), std::string::npos);
  EXPECT_NE(svg.find("fill=\"#F0E442\""), std::string::npos);
  EXPECT_NE(svg.find("idle 42.0 °C"), std::string::npos) << "the figures under the title";
  EXPECT_NE(svg.find("<tspan fill=\"#b26a00\">PASS-THROTTLED</tspan>"), std::string::npos) << "amber";
}

TEST(ReportSvg, UnmeasuredSaysSo) {
  const std::string svg = reportSvg(session("unmeasured"));
  EXPECT_NE(svg.find(">temperature not measured<"), std::string::npos);
  EXPECT_NE(svg.find(">ARM clock not measured<"), std::string::npos);
  EXPECT_NE(svg.find(">throttling not available<"), std::string::npos);
  EXPECT_EQ(svg.find("temperature (°C)"), std::string::npos) << "no empty axis";
  EXPECT_NE(svg.find("idle not measured"), std::string::npos);
}

TEST(ReportSvg, InterruptionMarkedWhereItCame) {
  const SessionReport report = session("stopped");
  const std::string svg = reportSvg(report);
  EXPECT_NE(svg.find(">stopped (Ctrl-C)<"), std::string::npos);
  EXPECT_NE(svg.find("stroke-dasharray=\"5 3\""), std::string::npos);
  EXPECT_NE(svg.find("INTERRUPTED (incomplete: stopped)"), std::string::npos);
}

TEST(ReportSvg, CoolingInTheVerdictAndTheSummary) {
  const SessionReport report = session("fan");
  const std::string text = verdictText(report);
  EXPECT_NE(text.find("\n Cooling:\n   idle                   36.0 C   median of the idle phase\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\n   first throttle        never\n"), std::string::npos) << text;
  const std::string unmeasured = verdictText(session("unmeasured"));
  EXPECT_NE(unmeasured.find("\n   peak                 not measured\n"), std::string::npos) << unmeasured;
  EXPECT_NE(unmeasured.find("\n   first throttle       not measured\n"), std::string::npos) << unmeasured;
  const std::string json = summaryJson(report);
  for (const char* field : {"\"label\": \"fan\"", "\"format_version\": 1", "\"cooling\": {", "\"first_throttle_seconds\": null",
                            "\"speed_held\": {\n      \"burnin\": ", "\"idle\": {\n      \"from_seconds\": 0.0,"})
    EXPECT_NE(json.find(field), std::string::npos) << field;
}

// A day's burn-in sampled every second draws at the picture's width, not the samples'.
TEST(ReportSvg, ALongSessionIsDrawnAtThePicturesWidth) {
  SessionReport report = session("copies4");
  const std::size_t few = reportSvg(report).size();
  const double end = report.samples.back().at;
  std::vector<TimelineSample> samples;
  for (int i = 0; i < 200000; ++i) {
    const double at = end * i / 200000;
    samples.push_back({at, 40 + (i % 50) / 2.0, 1400, i % 7 ? 1400 : 600, 0u});
  }
  report.samples = samples;
  const std::string svg = reportSvg(report);
  EXPECT_LT(svg.size(), few + 200000) << "some 800 columns of four points for each line, not 400,000 points";
  EXPECT_EQ(count(svg, "<polyline"), 2 + 4);
}

namespace {

// The scripted Raspberry Pi 5 with one burn-in copy (so that no copy's line shares a
// colour with the supply's), measuring what the case names.
SessionReport supplied(bool volts, bool watts, int fans) {
  scripted::SessionScript script;
  EXPECT_TRUE(scripted::namedScript("pi5", script));
  script.stages[0].copies = 1;
  script.power.inputVolts = volts;
  script.power.boardWatts = watts;
  script.power.fans = fans;
  return scripted::scriptedReport(script);
}

int lines(const std::string& svg, const char* colour) {
  return count(svg, std::string("<polyline fill=\"none\" stroke=\"") + colour + "\"");
}

}  // namespace

// The supply's panel and the fans' lane are drawn where the board measured them, each
// reading on its own axis, and take no room where it measured none.
TEST(ReportSvg, SupplyAndFansOnlyWhereMeasured) {
  const int plain = height(reportSvg(supplied(false, false, 0)));
  struct Case {
    const char* name;
    bool volts, watts;
    int fans;
    std::vector<std::string> shown, absent;
    int watts_lines, volts_lines;
  } cases[] = {
      {"nothing", false, false, 0, {}, {">supply", "board power (W)", "input (V)", ">rpm<"}, 0, 0},
      {"both", true, true, 0,
       {">supply: input 5.08 V at rest, lowest ", " W peak, ", ">board power (W)<",
        ">board power from the power-management chip&apos;s rails<", "transform=\"rotate(90.0 936.0",
        ">lowest input under load<"},
       {"not measured<", ">rpm<"}, 1, 1},
      {"watts only", false, true, 0, {">supply: board power ", ">board power (W)<", ">input volts not measured<"},
       {">input (V)<", "lowest"}, 1, 0},
      // Alone, the volts take the left axis.
      {"volts only", true, false, 0, {">supply: input ", "transform=\"rotate(-90.0 28.0", ">board power not measured<"},
       {">board power (W)<", "rails", "W peak"}, 0, 1},
      {"fans only", false, false, 2, {">fans<", ">pwmfan fan1<", ">pwmfan fan2<", ">rpm<"}, {">supply"}, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string svg = reportSvg(supplied(c.volts, c.watts, c.fans));
    for (const std::string& part : c.shown) EXPECT_NE(svg.find(part), std::string::npos) << c.name << ": " << part;
    for (const std::string& part : c.absent) EXPECT_EQ(svg.find(part), std::string::npos) << c.name << ": " << part;
    EXPECT_EQ(lines(svg, "#009E73"), c.watts_lines) << c.name;
    EXPECT_EQ(lines(svg, "#CC79A7"), c.volts_lines) << c.name;
    EXPECT_EQ(height(svg) > plain, c.volts || c.watts || c.fans > 0) << c.name;
  }
}

// A fan at one speed all along is a reading: drawn flat, not said "not measured"; one
// with no reading at all is said.
TEST(ReportSvg, SteadyFanIsDrawn) {
  SessionReport report = supplied(false, false, 2);
  for (PowerReading& reading : report.record.power) {
    reading.fanRpm[0] = 3010.0;
    reading.fanRpm[1].reset();
  }
  const std::string svg = reportSvg(report);
  EXPECT_NE(svg.find(">pwmfan fan1<"), std::string::npos);
  EXPECT_EQ(svg.find(">pwmfan fan1 not measured<"), std::string::npos);
  EXPECT_EQ(lines(svg, "#56B4E9"), 1);
  EXPECT_NE(svg.find(">pwmfan fan2 not measured<"), std::string::npos);
  EXPECT_EQ(lines(svg, "#000000"), 0);
}

// The limit asked is drawn on the volts' axis, which reaches it even where the input
// never came near; without volts there is no axis to draw it on.
TEST(ReportSvg, TheSupplyLimitIsDrawnWhereAsked) {
  SessionReport report = supplied(true, true, 0);
  EXPECT_EQ(reportSvg(report).find(">limit "), std::string::npos);
  report.request.minInputVolts = 4.6;
  const std::string svg = reportSvg(report);
  EXPECT_NE(svg.find(">limit 4.60 V<"), std::string::npos);
  EXPECT_NE(svg.find("stroke=\"#D55E00\" stroke-width=\"1.5\" stroke-dasharray=\"6 3\""), std::string::npos);
  EXPECT_NE(svg.find(">4.6</text>"), std::string::npos) << "the axis reaches down to the limit";
  SessionReport wattsOnly = supplied(false, true, 0);
  wattsOnly.request.minInputVolts = 4.6;
  EXPECT_EQ(reportSvg(wattsOnly).find(">limit "), std::string::npos);
}

// Where the sampler was held up, the panel is grey like the others and its lines break:
// nothing is drawn across what was not measured. A single reading missing breaks only its
// own line.
TEST(ReportSvg, TheSupplyLinesBreakAtAGap) {
  SessionReport report = supplied(true, true, 1);
  std::vector<PowerReading>& readings = report.record.power;
  readings.erase(std::remove_if(readings.begin(), readings.end(),
                                [](const PowerReading& r) { return r.at > 200 && r.at < 260; }),
                 readings.end());
  report.gaps = {{202.05, 260.05}};
  for (PowerReading& reading : readings)
    if (reading.at > 400 && reading.at < 401) reading.inputVolts.reset();
  const std::string svg = reportSvg(report);
  EXPECT_EQ(lines(svg, "#009E73"), 2);
  EXPECT_EQ(lines(svg, "#CC79A7"), 3);
  EXPECT_EQ(lines(svg, "#56B4E9"), 2) << "the fan's too";
  EXPECT_EQ(count(svg, "fill=\"#808080\""), 4) << "temperature, fan, supply and speed panels";
}

namespace {

struct SvgText {
  double x, y;
  std::string content;
};

// Every text of the picture at the legend's size, with its place.
std::vector<SvgText> legendTexts(const std::string& svg) {
  static const std::regex text(R"re(<text x="([-\d.]+)" y="([-\d.]+)" font-size="11" text-anchor="start"[^>]*>([^<]*)</text>)re");
  std::vector<SvgText> found;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator(); ++it)
    found.push_back({std::stod((*it)[1]), std::stod((*it)[2]), (*it)[3]});
  return found;
}

// The top of the panel of that height.
double panelTop(const std::string& svg, int height) {
  std::smatch found;
  const std::regex panel("<rect x=\"80.0\" y=\"([\\d.]+)\" width=\"800.0\" height=\"" + std::to_string(height) +
                         ".0\" fill=\"#fafafa\"/>");
  return std::regex_search(svg, found, panel) ? std::stod(found[1]) : -1;
}

}  // namespace

// Many fans with long names: the legend wraps onto rows above the lane, every entry inside
// the panel's width and clear of the next; a name no row can hold is shortened.
TEST(ReportSvg, TheFansLegendStaysInsideThePicture) {
  for (const int fans : {1, 2, 8}) {
    SCOPED_TRACE(fans);
    SessionReport report = supplied(false, false, fans);
    for (int i = 0; i < fans; ++i)
      report.record.fanNames[i] = "nct6798 SYSTEM_FAN_HEADER_" + std::to_string(i + 1) + " (hwmon3 fan" +
                                  std::to_string(i + 1) + ")";
    if (fans == 8) {
      report.record.fanNames[5] = "nct6798 " + std::string(200, 'W');
      for (PowerReading& reading : report.record.power) reading.fanRpm[6].reset();
    }
    const std::string svg = reportSvg(report);
    const double lane = panelTop(svg, static_cast<int>(report_picture::kFanPlot));
    const double above = panelTop(svg, static_cast<int>(report_picture::kTemperaturePlot)) +
                         report_picture::kTemperaturePlot;
    ASSERT_GT(lane, above);
    std::vector<SvgText> keys;
    for (const SvgText& text : legendTexts(svg))
      if (text.content.starts_with("nct6798 ")) keys.push_back(text);
    ASSERT_EQ(keys.size(), static_cast<std::size_t>(fans));
    std::set<double> rows;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const SvgText& key = keys[i];
      EXPECT_LE(key.x + plot::textWidth(key.content), plot::kRight) << key.content;
      EXPECT_GE(key.x, plot::kLeft) << key.content;
      EXPECT_LT(key.y, lane) << key.content;
      EXPECT_GT(key.y - 11, above) << key.content;
      rows.insert(key.y);
      if (i + 1 < keys.size() && keys[i + 1].y == key.y) {
        EXPECT_LT(key.x + plot::textWidth(key.content), keys[i + 1].x) << key.content;
      }
    }
    EXPECT_EQ(rows.size() > 1, fans == 8);
    if (fans == 8) {
      EXPECT_NE(svg.find(">nct6798 WWWW"), std::string::npos);
      EXPECT_EQ(svg.find(std::string(200, 'W')), std::string::npos) << "shortened";
      const auto cut = std::find_if(keys.begin(), keys.end(), [](const SvgText& key) { return key.content.ends_with("\u2026"); });
      ASSERT_NE(cut, keys.end());
      // Even were each character as wide as a W; on a row of its own.
      EXPECT_LE(cut->x + plot::textWidth(cut->content) / 0.58, plot::kWidth) << cut->content;
      EXPECT_EQ(std::count_if(keys.begin(), keys.end(), [&](const SvgText& key) { return key.y == cut->y; }), 1);
      EXPECT_NE(svg.find("(hwmon3 fan7) not measured</text>"), std::string::npos);
    }
  }
}

// A picture that says FAIL says why under its title: the verdict's first reason, in the
// verdict's colour, shortened to the picture's width; a pass has no such line.
TEST(ReportSvg, AFailSaysWhyUnderItsTitle) {
  SessionReport passed = session("fan");
  const std::string plain = reportSvg(passed);
  EXPECT_EQ(plain.find("fill=\"#b42318\">"), std::string::npos);
  SessionReport failed = session("fan");
  failed.verdict.copies[0].errors = 2;
  const std::string svg = reportSvg(failed);
  EXPECT_NE(svg.find("y=\"46.0\" font-size=\"12\" text-anchor=\"middle\" fill=\"#b42318\">2 errors reported<"),
            std::string::npos)
      << svg.substr(0, 1500);
  EXPECT_EQ(height(svg), height(plain) + 18) << "the reason's line pushes the panels down";
  // The cooling figures and the temperature's legend below it, apart.
  EXPECT_NE(svg.find("y=\"66.0\" font-size=\"11\" text-anchor=\"middle\" fill=\"#333333\">idle "), std::string::npos);
  EXPECT_NE(svg.find("y=\"90.0\" font-size=\"11\" text-anchor=\"start\" fill=\"#333333\">temperature<"),
            std::string::npos);
  EXPECT_NE(plain.find("y=\"72.0\" font-size=\"11\" text-anchor=\"start\" fill=\"#333333\">temperature<"),
            std::string::npos);
  failed.verdict.copies[0].errors = 0;
  failed.request.maxTemp = 55;
  failed.record.limitAt = 125;
  failed.record.limitCelsius = 55.2;
  failed.record.startedWall = 0;
  const std::string longer = reportSvg(failed);
  EXPECT_NE(longer.find(">the temperature limit of 55.0 C was reached at 1:05 into the load (00:02:05 UTC), 55.2 C: the load was "
                        "stopped<"),
            std::string::npos);
  // A reason longer than the picture ends in an ellipsis inside it.
  failed.record.limitAt.reset();
  failed.request.failOn = kFailOnThrottled;
  failed.record.firmwareTool = "/" + std::string(300, 'w');
  for (ThrottleReading& reading : failed.record.throttle) reading.bits.reset();
  const std::string cut = reportSvg(failed);
  const auto at = cut.find("y=\"46.0\"");
  ASSERT_NE(at, std::string::npos);
  const std::string line = cut.substr(at, cut.find("</text>", at) - at);
  EXPECT_NE(line.find(">--fail-on: the throttling flags could not be read during the load: the firmware tool /www"),
            std::string::npos)
      << line;
  EXPECT_TRUE(line.ends_with("w\u2026")) << line;
  EXPECT_LT(plot::textWidth(line.substr(line.find('>') + 1), 12), 960 - 40);
}

TEST(ReportSvg, TheClockIsNamedAsOnTheConsole) {
  for (const auto& [machine, clock] : {std::pair{"armv7l", "ARM clock"}, {"aarch64", "ARM clock"}, {"x86_64", "CPU clock"}}) {
    SessionReport report = session("heatsink");
    report.board.machine = machine;
    const std::string svg = reportSvg(report);
    EXPECT_NE(svg.find(std::string(">") + clock + " (MHz)<"), std::string::npos) << machine;
    EXPECT_NE(svg.find(std::string(">") + clock + "<"), std::string::npos) << machine << ": the legend";
    EXPECT_NE(verdictText(report).find(std::string("\n ") + clock + ": "), std::string::npos) << machine;
    EXPECT_EQ(svg.find(clock == std::string("ARM clock") ? "CPU clock" : "ARM clock"), std::string::npos) << machine;
  }
}

// Each class of the kernel's lines gets a lane of its own under the flags', a mark at each
// tenth of a second that had lines, and the legend says what the marks are; a session
// whose kernel said nothing has neither.
TEST(ReportSvg, KernelLinesMarkedPerClass) {
  const std::string plain = reportSvg(session("heatsink"));
  EXPECT_EQ(plain.find(report_picture::kKernelColour), std::string::npos);
  EXPECT_EQ(plain.find("kernel"), std::string::npos);

  SessionReport report = session("heatsink");
  kernel_log::Tally tally(report.record.kernel);
  const auto storage = *kernel_log::parseRecord("3,1,100,-;mmc0: Timeout waiting for hardware interrupt.");
  const auto memory = *kernel_log::parseRecord("3,2,100,-;Out of memory: Killed process 4321 (stranger)");
  for (double at : {10.0, 10.05, 20.0}) tally.add(storage, at, [](long) { return false; });
  tally.add(memory, 30.0, [](long) { return false; });
  report.record.kernel.read = true;
  const std::string svg = reportSvg(report);
  const std::string colour = std::string("fill=\"") + report_picture::kKernelColour + "\"";
  EXPECT_EQ(count(svg, ">storage</text>"), 1);
  EXPECT_EQ(count(svg, ">memory</text>"), 1);
  EXPECT_EQ(count(svg, ">supply</text>"), 0) << "only classes seen";
  EXPECT_NE(svg.find("kernel&apos;s log lines</text>"), std::string::npos);
  // Two lane labels, three marks (10.0 and 10.05 share their tenth) and the legend's block.
  EXPECT_EQ(count(svg, colour), 2 + 3 + 1);
  EXPECT_EQ(height(svg), height(plain) + 2 * static_cast<int>(report_picture::kLaneHeight + 2));
}
