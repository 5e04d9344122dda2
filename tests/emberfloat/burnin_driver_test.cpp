// Whole runs of the driver with passes of no set length (loopsecs 0: one runTests call
// per pass), on the real kernels and on kernels that break the data on purpose.
#include "burnin_driver.h"
#include "burnin_forms.h"
#include "burnin_state.h"
#include "capture_stdout.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace emberfloat;

struct Outcome {
  int status;
  std::string console;
  std::string file;
};

// Test kernels: with loopsecs 0 call k of runTests is pass k.
int calls = 0;
void doNothing() {}
void changeWordSevenInPassTwo() {
  form2::runTests();
  if (++calls == 2) x_cpu[7] = 0.5f;
}
void changeSixWordsInPassesTwoAndThree() {
  form2::runTests();
  ++calls;
  if (calls == 2 || calls == 3)
    for (int i = 0; i < 6; ++i) x_cpu[calls * 10 + i] = 0.25f * static_cast<float>(calls);
}

constexpr Form kNothing{"Linux/ARM A7 v2.0", 2, &doNothing};
constexpr Form kOneWordChanged{"Linux/ARM A7 v2.0", 2, &changeWordSevenInPassTwo};
constexpr Form kTwelveWordsChanged{"Linux/ARM A7 v2.0", 2, &changeSixWordsInPassesTwoAndThree};

const std::string kDate = R"(\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4})";
// Seconds and MFLOPS (a pass of no set length may take no measurable time at all).
const std::string kNumbers = R"( +\d+\.\d\d +(?:\d+|inf))";

std::string escaped(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

class BurninRun : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    calls = 0;
    writeFile("config.txt", "arm_freq=1200\n");
  }

  Outcome run(const Form& form, std::vector<const char*> args, const char* resultsFile = "log0.txt") {
    std::vector<const char*> argv{"emberfloat"};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string config = path("config.txt");
    FILE* keyboard = std::tmpfile();
    CaptureStdout capture;
    const int status = runBurnin(static_cast<int>(argv.size()), argv.data(), form, {0, keyboard, config.c_str()});
    std::string console = capture.finish();
    std::fclose(keyboard);
    return {status, console, readFile(resultsFile)};
  }

  // The lines of text matching a pattern, whole.
  static std::vector<std::string> lines(const std::string& text, const std::string& pattern) {
    std::vector<std::string> found;
    const std::regex line("^" + pattern + "$", std::regex::multiline);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
      found.push_back(it->str());
    return found;
  }
};

}  // namespace

TEST_F(BurninRun, FourPassesAgreeOnBothOutputs) {
  const Outcome out = run(kEmberfloat2, {});
  EXPECT_EQ(out.status, 0);
  const std::string head = escaped("\n ##############################################\n\n arm_freq=1200\n\n"
                                   "    Emberfloat Linux/ARM A7 v2.0 ") + kDate + "\n\n";
  const std::string filePass = R"( {6}[1-4] {7}3200 {5}8 {5}5000)" + kNumbers + R"( {4}0\.\d{9}   Yes)";
  const std::string consolePass = R"(  0 {4}[1-4] {6}3200 {5}8 {5}5000)" + kNumbers + R"( {4}0\.\d{9}   Yes)";
  const std::string end = "\n {19}End at " + kDate + "\n\n";
  EXPECT_TRUE(std::regex_match(out.file, std::regex(head + " Using 12 KBytes, 8 Operations Per Word, For Approximately 0 Minutes\n"
                                                           "\n   Pass .*\n .*\n\n(?:" + filePass + "\n){4}" + end)))
      << out.file;
  EXPECT_TRUE(std::regex_match(out.console, std::regex("\n" + head + "  Reporting approximately every 0 seconds, repeated 4 times\n"
                                                              "\n  System .*\n .*\n\n(?:" + consolePass + "\n){4}" + end)))
      << out.console;

  const auto reported = lines(out.file, filePass);
  ASSERT_EQ(reported.size(), 4u);
  const std::string first = reported[0].substr(reported[0].size() - 17);
  for (const std::string& line : reported) EXPECT_TRUE(line.ends_with(first)) << line;
  EXPECT_NE(first, "0.999998987   Yes");
}

TEST_F(BurninRun, ChangedWordIsCaughtAndListedInTheResultsFile) {
  const Outcome out = run(kOneWordChanged, {"L", "7"}, "log7.txt");
  EXPECT_EQ(out.status, 0);
  const auto fileLines = lines(out.file, R"( {6}\d .*)");
  ASSERT_EQ(fileLines.size(), 4u) << out.file;
  EXPECT_TRUE(fileLines[0].ends_with("   Yes"));
  EXPECT_TRUE(std::regex_match(fileLines[1], std::regex(R"( {6}2 {7}3200 {5}8 {5}5000)" + kNumbers + "    See later   No")))
      << fileLines[1];
  EXPECT_TRUE(fileLines[2].ends_with("   Yes"));
  EXPECT_TRUE(fileLines[3].ends_with("   Yes"));

  const auto consoleLines = lines(out.console, R"(  7 {4}\d .*)");
  ASSERT_EQ(consoleLines.size(), 4u) << out.console;
  EXPECT_TRUE(std::regex_match(consoleLines[1], std::regex(R"(  7 {4}2 {6}3200 {5}8 {5}5000)" + kNumbers + "    See log     No")))
      << consoleLines[1];
  EXPECT_TRUE(consoleLines[3].ends_with("   Yes"));

  char expected[16];  // First Results of pass 1, to six decimals
  std::snprintf(expected, sizeof expected, "%10.6f", std::stod(fileLines[0].substr(fileLines[0].size() - 17, 11)));
  const std::string listing = std::string(" First Unexpected Results\n"
                                          "  test7      3200     8     5000 word         7 was   0.500000 not ") +
                              expected + "\n\n";
  EXPECT_TRUE(out.file.ends_with(listing)) << out.file;
  EXPECT_EQ(out.console.find("Unexpected"), std::string::npos);
}

TEST_F(BurninRun, OnlyTheFirstTenDifferingWordsAreListed) {
  const Outcome out = run(kTwelveWordsChanged, {});
  EXPECT_EQ(lines(out.file, R"( {6}[23] .*   See later   No)").size(), 2u) << out.file;
  EXPECT_EQ(lines(out.file, R"( {6}[14] .*   Yes)").size(), 2u) << out.file;
  const auto listed = lines(out.file, R"(  test0 .*)");
  const char* expected[] = {"20 was   0.500000", "21 was   0.500000", "22 was   0.500000", "23 was   0.500000",
                            "24 was   0.500000", "25 was   0.500000", "30 was   0.750000", "31 was   0.750000",
                            "32 was   0.750000", "33 was   0.750000"};
  ASSERT_EQ(listed.size(), 10u) << out.file;
  for (std::size_t i = 0; i < 10; ++i) EXPECT_NE(listed[i].find(expected[i]), std::string::npos) << listed[i];
}

TEST_F(BurninRun, KernelThatDoesNothingEndsWithTheNoCalculationMessage) {
  const Outcome out = run(kNothing, {});
  EXPECT_EQ(out.status, 0);
  const std::string message = escaped(" ERROR - At least one first result of 0.999999 - no calculations?\n\n");
  for (const std::string* text : {&out.file, &out.console}) {
    EXPECT_EQ(lines(*text, R"(.*    0\.999998987   Yes)").size(), 4u) << *text;
    EXPECT_TRUE(std::regex_search(*text, std::regex("\n {19}End at " + kDate + "\n\n" + message + "$"))) << *text;
  }
  EXPECT_EQ(out.file.find("Unexpected"), std::string::npos);
}

TEST_F(BurninRun, TenMillionWordsMakeOneSweepPerCall) {
  for (const Form* form : {&kEmberfloat1, &kEmberfloat2}) {
    std::filesystem::remove(path("log0.txt"));
    const Outcome out = run(*form, {"K", "10000", "S", "1"});
    EXPECT_NE(out.file.find(" Using 40000 KBytes, 2 Operations Per Word"), std::string::npos);
    const auto reported = lines(out.file, R"( {6}[1-4]   10000000     2        1)" + kNumbers + R"(    0\.999968946   Yes)");
    EXPECT_EQ(reported.size(), 4u) << out.file;
  }
}
