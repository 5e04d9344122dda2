/*
 * Checks the text a run sends to the console and to the results file, and the frame bookkeeping
 * that decides when a test line is written. The fixture opens a results file in a temporary
 * folder; a test then sets the process-wide run variables directly and passes the writing function
 * to written, which returns both outputs. The two are compared separately because some lines go to
 * one of them alone.
 */
#include "frame_bookkeeping.h"
#include "run_report.h"
#include "run_settings.h"
#include "vistamark_fixtures.h"

#include "capture_stdout.h"
#include "cpuidc.h"
#include "report_pictures.h"
#include "temp_dir.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace vistamark;

const std::string kDateLine = kDatePicture;

class RunReport : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    resetVistamark();
    outfile = results::open(kResultsFile);
    // A failed open ends SetUp here and gtest skips the test body, but TearDown still runs, hence
    // its null check.
    ASSERT_NE(outfile, nullptr);
    cpuidc::local_time();
  }
  // The file is closed before the base class ends the temporary folder's use, and outfile is
  // cleared because it outlives the fixture.
  void TearDown() override {
    if (outfile != nullptr) results::close(outfile);
    outfile = nullptr;
    TempDirTest::TearDown();
  }
  // Runs write, then gives back what reached the console and the results file.
  template <typename Write>
  std::pair<std::string, std::string> written(Write write) {
    // The capture must start before write runs, and the flush must come before the file is read,
    // or buffered text would be missing. The braces evaluate from left to right, so the capture
    // ends first. The file is not emptied between calls, so a second call in one test also sees
    // what the first one wrote.
    CaptureStdout capture;
    write();
    results::flush(outfile);
    return {capture.finish(), readFile(kResultsFile)};
  }
};

TEST_F(RunReport, HeaderOfABenchmarkRun) {
  // The start time is expected on the console alone, the banner in the file alone.
  const auto [console, file] = written(writeRunHeader);
  EXPECT_EQ(mismatch(file, {"", std::string(46, '#'), "", " Vistamark 1.2, " + kDateLine, ""}), "");
  EXPECT_EQ(mismatch(console, {" Start Time " + kDateLine, ""}), "");
}

TEST_F(RunReport, HeaderOfAReliabilityRunAnnouncesItsTests) {
  reliabilityTest = 1;
  // Eight seconds is what the options R 2 would set; the announcement goes to both outputs.
  maxTime = 8;
  const auto [console, file] = written(writeRunHeader);
  EXPECT_EQ(mismatch(file, {"", std::string(46, '#'), "", " Vistamark 1.2, " + kDateLine, "",
                            " Reliability Mode 15 Tests of 8 Seconds", ""}),
            "");
  EXPECT_EQ(mismatch(console, {" Reliability Mode 15 Tests of 8 Seconds", "", " Start Time " + kDateLine, ""}), "");
}

TEST_F(RunReport, FrameRateIsFramesOverSecondsTwoDecimalsInSixPlaces) {
  testCount = 1;
  testTime = 10.01;
  // 601 / 10.01 is 60.03996, printed as 60.04. The line shows testCount as it stands, so the count
  // must already include the finished test.
  fps = framesPerSecond(601, testTime);
  const auto [console, file] = written(writeTestLine);
  EXPECT_EQ(console, " Test  1   10.01 seconds,  60.04 FPS\n");
  EXPECT_EQ(file, console);
}

TEST_F(RunReport, AFrameEndsTheTestOnlyPastItsTime) {
  // With a limit of 1000 seconds the first frame cannot end the test: it is counted and the rate
  // updated, but nothing is written.
  maxTime = 1000;
  cpuidc::start_time();
  const auto [quiet, nothing] = written([] {
    beginFrame();
    endFrame();
  });
  EXPECT_EQ(quiet, "");
  EXPECT_EQ(testCount, 0);
  EXPECT_EQ(frameCount, 1);
  EXPECT_GT(fps, 0);

  // With a limit of 0 the next frame is past its time, so the test is closed: its rate is stored,
  // its time added to the total and the frame count set back.
  maxTime = 0;
  const auto [console, file] = written([] {
    beginFrame();
    endFrame();
  });
  EXPECT_EQ(testCount, 1);
  EXPECT_EQ(frameCount, 0);
  EXPECT_GT(frames_ps[0], 0);
  EXPECT_EQ(totalTime, testTime);
  // The rate covers both frames, since the first block left its frame counted.
  EXPECT_EQ(frames_ps[0], 2 / testTime);
  char line[80];
  std::snprintf(line, sizeof line, " Test  1  %6.2f seconds, %6.2f FPS\n", testTime, frames_ps[0]);
  EXPECT_EQ(console, line);
  EXPECT_EQ(file, console);
}

TEST_F(RunReport, BenchmarkEndsWithTheTableOfFrameRates) {
  // Encodes row and column in the value: test 6 gets 100 * 2 + 2 + 0.125 = 202.125. The fraction
  // 0.125 is exact in binary, so the tie rounds to the even digit and prints as 202.12.
  for (int test = 0; test < 16; ++test) frames_ps[test] = 100.0 * (test / 4 + 1) + test % 4 + 0.125;
  totalTime = 161.5;
  const auto [console, file] = written(writeRunEnd);
  const std::vector<std::string> table{
      "           --------- Frames Per Second --------",
      " Triangles WireFrame   Shaded  Shaded+ Textured",
      "",
      "    900+     100.12   101.12   102.12   103.12",
      "   9000+     200.12   201.12   202.12   203.12",
      "  18000+     300.12   301.12   302.12   303.12",
      "  36000+     400.12   401.12   402.12   403.12",
      "",
      "      Screen Pixels 1280 Wide 720 High",
  };
  std::vector<std::string> onConsole{"", " Run Time 161.50 seconds,   " + kDateLine, ""};
  onConsole.insert(onConsole.end(), table.begin(), table.end());
  onConsole.insert(onConsole.end(), {"", "A new results file, Vistamark.txt,  will have been created in the same",
                                     "directory as the .BIN files, if one did not already exist.", ""});
  EXPECT_EQ(mismatch(console, onConsole), "");
  // The file shares the table but has the end time in place of the run time and the closing note.
  std::vector<std::string> inFile = table;
  inFile.insert(inFile.end(), {"", "      End Time " + kDateLine, "", ""});
  EXPECT_EQ(mismatch(file, inFile), "");
}

TEST_F(RunReport, ReliabilityEndsWithTheScreenSize) {
  reliabilityTest = 1;
  pixWide = 800;
  pixHigh = 600;
  totalTime = 60.25;
  const auto [console, file] = written(writeRunEnd);
  EXPECT_EQ(mismatch(console, {"", " Run Time  60.25 seconds,   " + kDateLine, "",
                               "      Screen Pixels 800 Wide 600 High", "",
                               "A new results file, Vistamark.txt,  will have been created in the same",
                               "directory as the .BIN files, if one did not already exist.", ""}),
            "");
  // Here the end time follows the screen size directly; after the benchmark table a blank line
  // separates them.
  EXPECT_EQ(mismatch(file, {"", "      Screen Pixels 800 Wide 600 High", "      End Time " + kDateLine, "", ""}), "");
}

}  // namespace
