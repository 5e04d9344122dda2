// The picture names every copy, whatever their number, and says which unit each speed is
// in where the stages measure in more than one.
#include "session_report.h"

#include <gtest/gtest.h>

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
  for (const char* label : {">emberfloat2 L1 (MFLOPS)<", ">emberfloat2 L4 (MFLOPS)<", ">intstress L1 (MB/s)<",
                            ">intstress L4 (MB/s)<"})
    EXPECT_NE(svg.find(label), std::string::npos) << label;
  EXPECT_NE(svg.find("pass speed (MFLOPS, MB/s)"), std::string::npos);
  EXPECT_GT(height(svg), height(reportSvg(reportOf(2, 0)))) << "the legend takes a second row";
}

TEST(ReportSvg, OneUnitNeedsNoUnitInTheLabels) {
  const std::string svg = reportSvg(reportOf(2, 0));
  EXPECT_NE(svg.find(">emberfloat2 L2<"), std::string::npos);
  EXPECT_NE(svg.find("pass speed (MFLOPS)"), std::string::npos);
}
