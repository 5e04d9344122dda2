// report.svg's picture, drawn in parts: the title with its figures and the flags' shading
// (report_svg.cpp), the phase and stage bands with a lane per throttling flag
// (report_lanes.cpp), the temperature and clock panel with its legend
// (report_temperature.cpp), the fans' lane and the power panel (report_power.cpp), and a
// speed panel per stage (report_speeds.cpp); under the time axis, a card check's fill and
// class speeds (report_card.cpp).
#pragma once

#include "judge/judged_session.h"
#include "report/plot.h"
#include "report/svg_writer.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace boardsuite::report_picture {

using namespace plot;

constexpr double kBandHeight = 16;
constexpr double kLaneHeight = 9;
constexpr double kTemperaturePlot = 210;
constexpr double kSpeedPlot = 120;
constexpr double kFanPlot = 56;
constexpr double kLegendRowHeight = 15;
constexpr double kPowerPlot = 130;
constexpr double kReasonLine = 18;  // a FAIL's reason under the title
constexpr int kMostLines = 4;  // copies of a stage drawn each on its own

constexpr const char* kTemperatureColour = kVermillion;
constexpr const char* kClockColour = kBlue;
constexpr const char* kCopyColours[] = {kBlue, kOrange, kGreen, kPurple};
constexpr const char* kWattsColour = kGreen;
// The kernel's lines: a dark red no panel's line takes.
constexpr const char* kKernelColour = "#a50f15";
constexpr const char* kVoltsColour = kPurple;
// Fans after the colours the panels above them use.
constexpr const char* kFanColours[] = {kSkyBlue, kBlack, kOrange, kGreen, kPurple, kBlue, kVermillion};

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

struct StagePanel {
  std::string stage;
  std::vector<const CopyVerdict*> copies;
  std::string unit;
  std::optional<double> medianSpeed;
  std::optional<double> held;
};

std::vector<StagePanel> stagePanels(const SessionReport& report);

// The copies' speeds together between every two moments where a pass of one of them
// begins or ends: their median, least and most.
struct Spread {
  double from = 0;
  double to = 0;
  double median = 0;
  double low = 0;
  double high = 0;
};

// "45 %" for a share.
std::string percent(double share);

class ReportPicture {
 public:
  explicit ReportPicture(const SessionReport& report);

  std::string draw();

 private:
  struct FlagLane {
    const FlagStyle* style;
    std::vector<Stretch> stretches;
  };
  // A panel's place: what the flags' shading and the gaps cover.
  struct Extent {
    double top;
    double height;
  };

  double x(double at) const { return time_.at(std::clamp(at, time_.low, time_.high)); }

  void title(SvgWriter& svg) const;
  // The verdict's first reason where it is FAIL, shortened to the picture's width; empty
  // otherwise.
  std::string failReason() const;

  // Each flag's stretches through every panel, faint, over the panels' ground.
  void shading(SvgWriter& svg) const;

  // labels: the longest first, the first that fits is said.
  void band(SvgWriter& svg, double from, double to, double top, const std::vector<std::string>& labels,
            int shade) const;

  void bands(SvgWriter& svg) const;

  void temperaturePanel(SvgWriter& svg) const;

  // Each fan's rpm in a lane under the clock, its axis on the clock's side.
  void fanLane(SvgWriter& svg) const;
  // The fans' legend laid out in rows within the panel's width, above the lane.
  void layFanLegend();

  // The board's power and the input volts, each on its own axis where measured.
  void powerPanel(SvgWriter& svg) const;
  std::string supplyHeading() const;

  void speedPanel(SvgWriter& svg, const StagePanel& panel, double top) const;

  void drawSpread(SvgWriter& svg, const std::vector<Spread>& spans, const Scale& speed) const;

  void interruption(SvgWriter& svg, double bottom) const;
  // A dashed line where the load began, the 0 of the time axis, after an idle phase.
  void loadStart(SvgWriter& svg, double bottom) const;

  // A card check's panels, drawn against the bytes of its fill and its figures, not time:
  // none where the session ran no card check.
  bool cardFill() const;
  bool cardSpeeds() const;
  double cardHeight() const;
  void cardPanels(SvgWriter& svg, double top) const;
  void fillPanel(SvgWriter& svg, double top) const;
  void classPanel(SvgWriter& svg, double top) const;

  const SessionReport& report_;
  std::vector<StagePanel> panels_;
  std::vector<FlagLane> flags_;
  std::vector<kernel_log::Class> kernelLanes_;  // each class the kernel's log had lines of
  Scale time_;
  double bandsTop_ = 0;
  double lanesTop_ = 0;
  double plotTop_ = 0;
  double plotBottom_ = 0;
  std::vector<double> speedTops_;
  // Every panel below the bands, the temperature's first.
  std::vector<Extent> extents_;
  bool fans_ = false;
  bool watts_ = false;
  bool volts_ = false;
  double fanTop_ = 0;
  double powerTop_ = 0;
  // One fan's entry in the legend: its words (shortened where a row cannot hold them) and
  // its place, x and row from the first.
  struct FanKey {
    std::string text;
    bool measured;
    double x;
    int row;
  };
  std::vector<FanKey> fanKeys_;
  int fanRows_ = 1;
};

}  // namespace boardsuite::report_picture
