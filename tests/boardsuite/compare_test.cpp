// compare on the fixture sessions: a heatsink and a fan on the same board, and three
// folders that cannot be compared whole, each named with its reason.
#include "compare.h"
#include "scripted_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace boardsuite;

namespace {

std::string fixture(const std::string& name) { return std::string(SUITE_BOARDSUITE_FIXTURES) + "/sessions/" + name; }

// Moves on by one character after a match, so overlapping matches count too: "aa" is in "aaa"
// twice.
int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(Compare, BrokenFoldersAreNamedAndTheRestCompared) {
  // Good and broken folders alternate, so the checks below also pin the order: both the sessions
  // and the reasons follow the order of the arguments.
  const LoadedSessions loaded =
      loadSessions({fixture("heatsink"), fixture("no-summary"), fixture("fan"), fixture("future-format"),
                    fixture("cut-short"), fixture("nowhere")});
  // Stops the test here if the count is off, as the next lines index into the list.
  ASSERT_EQ(loaded.sessions.size(), 2u);
  EXPECT_EQ(loaded.sessions[0].label, "heatsink");
  EXPECT_EQ(loaded.sessions[1].label, "fan");
  const std::vector<std::string> expected = {
      fixture("no-summary") + ": no summary.json",
      fixture("future-format") + ": summary.json has format_version 2, which this boardsuite does not know (it reads 1)",
      fixture("cut-short") + ": samples.csv is cut short: 211 of the 331 samples the summary counts",
      fixture("nowhere") + ": no such folder",
  };
  EXPECT_EQ(loaded.leftOut, expected);
}

TEST(Compare, FiguresTellTheCoolingSetUpsApart) {
  const LoadedSessions loaded = loadSessions({fixture("heatsink"), fixture("fan")});
  ASSERT_EQ(loaded.sessions.size(), 2u);
  const ComparedSession& heatsink = loaded.sessions[0];
  const ComparedSession& fan = loaded.sessions[1];
  EXPECT_GT(*heatsink.peakC, *fan.peakC + 15);
  ASSERT_TRUE(heatsink.firstThrottleSeconds);
  // An empty first throttle can mean never throttled or not measured; throttlingAvailable on the
  // next line settles that it is never.
  EXPECT_FALSE(fan.firstThrottleSeconds);
  EXPECT_TRUE(fan.throttlingAvailable);
  EXPECT_LT(*heatsink.fullClockShare, 0.5);
  EXPECT_EQ(fan.fullClockShare, 1.0);
  ASSERT_EQ(heatsink.stages.size(), 1u);
  EXPECT_EQ(heatsink.stages[0].unit, "MFLOPS");
  EXPECT_LT(*heatsink.stages[0].medianSpeed, *fan.stages[0].medianSpeed);
  // Times count from the load's start, so samples taken at rest before it are negative.
  EXPECT_EQ(heatsink.samples.front().at, -60) << "aligned at the load's start";

  const std::string table = compareTable(loaded.sessions);
  EXPECT_NE(table.find(" heatsink  Raspberry Pi 3 Model B Plus Rev 1.3  burnin "), std::string::npos) << table;
  EXPECT_NE(table.find("never"), std::string::npos) << "the fan never throttled";
  EXPECT_NE(table.find("burnin 700 MFLOPS (100%)"), std::string::npos) << table;

  const std::string csv = compareCsv(loaded.sessions);
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "label,folder,board_model,command,verdict,idle_c,peak_c,peak_at_seconds,steady_c,first_throttle_seconds,"
            "full_clock_share,cooldown_seconds,burnin_median_speed,burnin_unit,burnin_speed_held");
  // The header and two rows, with the last row ending in a newline as well.
  EXPECT_EQ(count(csv, "\n"), 3);
  // The leading newline ties the match to the start of a row, so the header or a cell further
  // along cannot satisfy it.
  EXPECT_NE(csv.find("\nfan," + fixture("fan") + ",Raspberry Pi 3 Model B Plus Rev 1.3,burnin,PASS,36.0,"),
            std::string::npos)
      << csv;

  const std::string svg = compareSvg(loaded.sessions);
  EXPECT_EQ(count(svg, "<circle"), 2 + 1) << "the heatsink's first throttle on both curves, and the legend's mark";
  EXPECT_NE(svg.find("fan: burnin, PASS, peak 57.2 °C"), std::string::npos);
}

// A session of all five stages beside a burn-in: the shorter ends early, and each stage
// has its columns, empty where a session did not run it.
TEST(Compare, DifferentSubcommandsAndLengths) {
  // The process id keeps test runs going on at the same time out of each other's folder. The name
  // also serves as the expected label below.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("compare-test-" + std::to_string(getpid()));
  scripted::SessionScript script;
  ASSERT_TRUE(scripted::namedScript("all", script));
  SessionReport report = scripted::scriptedReport(script);
  // The report is sent to the folder that is loaded again below, so this has to be set before the
  // files are written.
  report.request.out = folder.string();
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(writeReportFiles(report, report.verdict.exitStatus));
  const LoadedSessions loaded = loadSessions({fixture("fan"), folder.string()});
  // The loaded sessions are all the later checks use, so the folder can go now, ahead of the
  // assertion that might end the test.
  std::filesystem::remove_all(folder);
  ASSERT_EQ(loaded.sessions.size(), 2u) << (loaded.leftOut.empty() ? "" : loaded.leftOut[0]);
  EXPECT_EQ(loaded.sessions[1].label, folder.filename().string()) << "no --label: the folder's name";
  EXPECT_EQ(loaded.sessions[1].stages.size(), 5u);
  const std::string csv = compareCsv(loaded.sessions);
  // The newline in the pattern shows that graphics is the last stage in the header, with its three
  // columns closing the line.
  EXPECT_NE(csv.find(",graphics_median_speed,graphics_unit,graphics_speed_held\n"), std::string::npos);
  // The search includes the newline before the row; adding 1 skips it, so the row starts at its
  // label and the next newline found is its end.
  const std::string fanRow = csv.substr(csv.find("\nfan,") + 1);
  // Cuts from the burn-in's unit to the end of the row. The four stages the fan did not run have
  // three columns each, hence twelve commas with nothing between them after 0.9963.
  EXPECT_EQ(fanRow.substr(fanRow.find("MFLOPS,"), fanRow.find('\n') - fanRow.find("MFLOPS,")),
            "MFLOPS,0.9963,,,,,,,,,,,,") << "memory, loops, storage, graphics left empty";
  EXPECT_NE(compareTable(loaded.sessions).find("graphics 32.5 FPS"), std::string::npos);
}
