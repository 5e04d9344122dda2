// Each results-file layout read back from files its program made: clean, with an error
// found by the program's own check, and cut short.
#include "program_fixtures.h"
#include "programs.h"
#include "temp_dir.h"
#include "monitor.h"

#include <gtest/gtest.h>

using namespace boardsuite;

// Runs the burn-in, the integer test and the monitor in a temporary folder and checks what the
// readers make of the files they write. Damage enters in two ways: a word changed while the
// program runs, so that its own check reports it, or text cut afterwards, so that the reader has
// to notice. A few short hand-written texts cover layouts a run would not readily give. For the
// two tests, errors come from the program's reports and problems from the shape of the file, and
// the cases keep them apart.
class ProgramLogs : public TempDirTest {};

TEST_F(ProgramLogs, BurninCleanRun) {
  // The second argument is the number of passes asked for; without it the reader goes by the file.
  const ProgramResult result = readBurninLog(fixtures::burninLog(), 4);
  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(result.passesExpected, 4);
  ASSERT_EQ(result.passes.size(), 4u);
  for (const Pass& pass : result.passes) EXPECT_TRUE(pass.sound);
  EXPECT_EQ(result.errors, 0);
  EXPECT_TRUE(result.problems.empty());
  EXPECT_EQ(result.unit, "MFLOPS");
}

TEST_F(ProgramLogs, BurninSpoiledWordIsAnErrorWithTheProgramsOwnLine) {
  const ProgramResult result = readBurninLog(fixtures::burninLog(1, 3));
  ASSERT_EQ(result.passes.size(), 4u);
  EXPECT_TRUE(result.passes[1].sound);
  // The third kernel call is spoiled, which is index 2 here.
  EXPECT_FALSE(result.passes[2].sound);
  EXPECT_EQ(result.errors, 1);
  ASSERT_EQ(result.errorLines.size(), 1u);
  EXPECT_NE(result.errorLines[0].find("test1"), std::string::npos) << result.errorLines[0];
  // Word 7 is the one the spoiling kernel changes, so the program's own line must name it.
  EXPECT_NE(result.errorLines[0].find("word         7 was"), std::string::npos) << result.errorLines[0];
  EXPECT_TRUE(result.problems.empty());
}

TEST_F(ProgramLogs, BurninCutShortSaysWhereItEnds) {
  const std::string whole = fixtures::burninLog();
  // The marker is 7 characters and 7 / 2 = 3 are kept, only the spaces before the third "Yes".
  // Pass 3 therefore has no result and is not counted.
  const ProgramResult result = readBurninLog(fixtures::cutInside(whole, "   Yes\n", 3), 4);
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(result.passes.size(), 2u);
  ASSERT_EQ(result.problems.size(), 1u);
  EXPECT_EQ(result.problems[0], "ends after pass 2 of 4, without its End line (the last line is cut short)");
}

TEST_F(ProgramLogs, BurninPassesAskedForOrAsTheFileSays) {
  // The file is complete, but four passes do not meet the eight asked for.
  EXPECT_EQ(readBurninLog(fixtures::burninLog(), 8).problems, std::vector<std::string>{"holds 4 passes of 8"});
  const std::string file = " ##\n    Emberfloat Linux/ARM A7 v2.0 Tue Dec 22 04:43:29 2026\n\n"
                           " Using 12 KBytes, 8 Operations Per Word, For Approximately 3 Minutes\n";
  // With no count given, the stated length decides: 3 minutes at four passes a minute is 12.
  EXPECT_EQ(readBurninLog(file).passesExpected, 12);
}

TEST_F(ProgramLogs, BurninOnlyTheLatestRunCounts) {
  // Leaves a run with a spoiled pass in log1.txt; nothing of it may count once a second run has
  // used the same name.
  fixtures::burninLog(1, 2);
  const ProgramResult result = readBurninLog(fixtures::burninLog(1));
  EXPECT_EQ(result.passes.size(), 4u);
  EXPECT_EQ(result.errors, 0);
}

TEST_F(ProgramLogs, FileWithoutABanner) {
  EXPECT_EQ(readBurninLog("").problems, std::vector<std::string>{"no burn-in title line"});
  EXPECT_EQ(readIntstressLog("garbage\n").problems, std::vector<std::string>{"no intstress title line"});
}

TEST_F(ProgramLogs, IntstressCleanRun) {
  const ProgramResult result = readIntstressLog(fixtures::intstressLog());
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(result.passes.size(), 12u);
  EXPECT_EQ(result.errors, 0);
  EXPECT_TRUE(result.problems.empty());
  EXPECT_EQ(result.unit, "MB/s");
}

TEST_F(ProgramLogs, IntstressChangedWordInAWriteReadTest) {
  const auto tamper = [](intstress::Stage stage, int test, int) {
    // Flips the lowest bit of one word after test 2 has written it, before it is checked.
    if (stage == intstress::Stage::written && test == 2) intstress::xx[100] ^= 1u;
  };
  const ProgramResult result = readIntstressLog(fixtures::intstressLog(1, tamper));
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(result.passes.size(), 12u);
  EXPECT_EQ(result.errors, 1);
  EXPECT_FALSE(result.passes[1].sound);
  ASSERT_FALSE(result.errorLines.empty());
  EXPECT_NE(result.errorLines[0].find("ERROR"), std::string::npos);
}

TEST_F(ProgramLogs, IntstressChangedWordBeforeTheReads) {
  const auto tamper = [](intstress::Stage stage, int test, int) {
    if (stage == intstress::Stage::beforeReads && test == 4) intstress::xx[9] += 1;
  };
  const ProgramResult result = readIntstressLog(fixtures::intstressLog(1, tamper));
  EXPECT_GE(result.errors, 1);
  // The six write and read tests come first, so read test 4 is the tenth pass, index 9. The error
  // count is only bounded from below.
  EXPECT_FALSE(result.passes[9].sound);
}

TEST_F(ProgramLogs, IntstressCutShort) {
  const std::string whole = fixtures::intstressLog();
  // Cuts the seventh result at "Resu", so six tests remain whole.
  const ProgramResult result = readIntstressLog(fixtures::cutInside(whole, "Result OK", 7));
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(result.passes.size(), 6u);
  ASSERT_EQ(result.problems.size(), 1u);
  EXPECT_EQ(result.problems[0], "ends after test 6 of 12, without its End line (the last line is cut short)");
}

TEST_F(ProgramLogs, MonitorSamples) {
  // This variable hides the namespace of the same name, but a name before :: is looked up only
  // among namespaces and types, so fixtures::fileText below still works.
  const std::string fixtures = SUITE_THERMWATCH_FIXTURES;
  const char* argv[] = {"Thermwatch", "P", "1", "S", "1"};
  const std::string config = fixtures + "/config.txt";
  const thermwatch::Sources sources{fixtures + "/scripted-vcgencmd", fixtures + "/scaling_cur_freq", config.c_str()};
  {
    // The capture lives only in this block, so it is gone before the file is read back.
    CaptureStdout console;
    thermwatch::runMonitor(5, argv, sources);
  }
  const MonitorLog log = readMonitorLog(fixtures::fileText("Thermwatch.txt"));
  EXPECT_TRUE(log.started);
  ASSERT_EQ(log.samples.size(), 2u);
  EXPECT_EQ(log.samples[0].seconds, 0.0);
  EXPECT_EQ(log.samples[1].armMHz, 1200);
  EXPECT_EQ(log.samples[1].scalingMHz, 600);
  ASSERT_TRUE(log.samples[1].celsius.has_value());
  EXPECT_DOUBLE_EQ(*log.samples[1].celsius, 47.2);
}

TEST_F(ProgramLogs, MonitorWithoutTemperatureOrCutShort) {
  const MonitorLog log = readMonitorLog(
      " Temperature and CPU MHz Measurement\n\n"
      "    0.0       600 scaling MHz,   1200 ARM MHz, \n"
      "    1.0       600 scaling MHz,   1200 ARM MHz, temp=4");
  // The first line is whole and only lacks a temperature, so it stays a sample. The second breaks
  // off inside its reading and is dropped, since "4" could be the start of 47.2.
  ASSERT_EQ(log.samples.size(), 1u);
  EXPECT_FALSE(log.samples[0].celsius.has_value());
  EXPECT_TRUE(log.cutShort);
}
