// The picture names every copy, whatever their number, and says which unit each speed is
// in where the stages measure in more than one.
#include "session_report.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

using namespace boardsuite;

namespace {

SessionReport reportOf(int burnins, int intstresses) {
  SessionReport report;
  report.request.command = "all";
  report.board.model = "Raspberry Pi 3 Model B Rev 1.2";
  report.record.seconds = 120;
  auto add = [&](const std::string& program, const std::string& unit, int copies, double startedAt) {
    for (int log = 1; log <= copies; ++log) {
      CopyVerdict copy;
      // Piece after piece: GCC 12 misjudges chains of string + string as overlapping copies.
      copy.label = program;
      copy.label.append(" L").append(std::to_string(log));
      copy.unit = unit;
      copy.startedAt = startedAt;
      copy.passList = {{15, 700, true}, {15, 690, true}};
      copy.speed = speedRange(copy.passList);
      report.verdict.copies.push_back(copy);
    }
  };
  add("emberfloat2", "MFLOPS", burnins, 0);
  add("intstress", "MB/s", intstresses, 60);
  return report;
}

int height(const std::string& svg) {
  const auto at = svg.find("height=\"");
  return std::stoi(svg.substr(at + 8));
}

}  // namespace

TEST(ReportSvg, EveryCopyInTheLegendWithItsUnit) {
  const std::string svg = reportSvg(reportOf(4, 4));
  for (const char* label : {">emberfloat2 L1 (median 695 MFLOPS)<", ">emberfloat2 L4 (median 695 MFLOPS)<",
                            ">intstress L1 (median 695 MB/s)<", ">intstress L4 (median 695 MB/s)<"})
    EXPECT_NE(svg.find(label), std::string::npos) << label;
  EXPECT_NE(svg.find("pass speed (% of the copy&apos;s median)"), std::string::npos);
  EXPECT_GT(height(svg), height(reportSvg(reportOf(2, 0)))) << "the legend takes a second row";
}

TEST(ReportSvg, OneUnitNeedsNoUnitInTheLabels) {
  const std::string svg = reportSvg(reportOf(2, 0));
  EXPECT_NE(svg.find(">emberfloat2 L2<"), std::string::npos);
  EXPECT_NE(svg.find("pass speed (MFLOPS)"), std::string::npos);
}

// Frames per second and MFLOPS share no scale: a copy at a steady 10 FPS and one at a
// steady 100000 MFLOPS are both drawn at their median's height.
TEST(ReportSvg, MixedUnitsDrawnAgainstEachCopysMedian) {
  SessionReport report;
  report.request.command = "all";
  report.record.seconds = 60;
  for (const auto& [label, unit, speed] : {std::tuple{"Vistamark", "FPS", 10.0}, {"emberfloat2 L1", "MFLOPS", 1e5}}) {
    CopyVerdict copy;
    copy.label = label;
    copy.unit = unit;
    copy.startedAt = 0;
    copy.passList = {{30, speed, true}, {30, speed, true}};
    copy.speed = speedRange(copy.passList);
    report.verdict.copies.push_back(copy);
  }
  const std::string svg = reportSvg(report);
  std::vector<std::string> heights;
  for (auto at = svg.find("<polyline"); at != std::string::npos; at = svg.find("<polyline", at + 1)) {
    const auto points = svg.find("points=\"", at) + 8;
    const std::string first = svg.substr(points, svg.find(' ', points) - points);
    heights.push_back(first.substr(first.find(',') + 1));
  }
  ASSERT_EQ(heights.size(), 2u) << svg;
  EXPECT_EQ(heights[0], heights[1]);
  EXPECT_NE(svg.find(">Vistamark (median 10 FPS)<"), std::string::npos);
}
