// Whole runs of the driver with passes of no set length (loopsecs 0: one runTests call
// per pass), on the real kernels and on kernels that break the data on purpose.
#include "burnin_driver.h"
#include "burnin_forms.h"
#include "burnin_state.h"
#include "capture_stdout.h"
#include "report_pictures.h"
#include "temp_dir.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace emberfloat;

// What one run leaves behind: its exit status, all it printed, and the results file as read after
// the driver returned.
struct Outcome {
  int status;
  std::string console;
  std::string file;
};

// Test kernels: with loopsecs 0 call k of runTests is pass k.
int calls = 0;
// Leaves x_cpu as the driver filled it, so all passes agree with each other and only the unchanged
// first result can give the failure away.
void doNothing() {}
void changeWordSevenInPassTwo() {
  form2::runTests();
  // The change comes after the real calculation, so one word alone is wrong. Pass 1 stays
  // untouched because its result is what the later passes are held against.
  if (++calls == 2) x_cpu[7] = 0.5f;
}
void changeSixWordsInPassesTwoAndThree() {
  form2::runTests();
  ++calls;
  // Pass 2 sets words 20 to 25 to 0.5 and pass 3 sets words 30 to 35 to 0.75, so the index and
  // value of a listed word tell which pass it came from.
  if (calls == 2 || calls == 3)
    for (int i = 0; i < 6; ++i) x_cpu[calls * 10 + i] = 0.25f * static_cast<float>(calls);
}
// One step below the expected value in word 0 in pass 2, one step above it in the last
// word in pass 3.
void nudgeFirstAndLastWords() {
  form2::runTests();
  ++calls;
  if (calls == 2) x_cpu[0] = std::nextafter(x_cpu[0], 0.0f);
  if (calls == 3) x_cpu[words - 1] = std::nextafter(x_cpu[words - 1], 1.0f);
}

// The title is the one that fileHead and consoleHead expect, so runs on these test kernels can be
// compared with the same headings as real ones.
constexpr Form kNothing{"Linux/ARM A7 v2.0", 2, &doNothing};
constexpr Form kOneWordChanged{"Linux/ARM A7 v2.0", 2, &changeWordSevenInPassTwo};
constexpr Form kTwelveWordsChanged{"Linux/ARM A7 v2.0", 2, &changeSixWordsInPassesTwoAndThree};
constexpr Form kEndWordsNudged{"Linux/ARM A7 v2.0", 2, &nudgeFirstAndLastWords};

// Seconds and MFLOPS of a pass line.
const std::string kTimes = "#######.## ########";

std::vector<std::string> fileHead(const std::string& usingLine) {
  return {"",
          " ##############################################",
          "",
          " arm_freq=1200",
          "",
          "    Emberfloat Linux/ARM A7 v2.0 " + kDatePicture,
          "",
          usingLine,
          "",
          "   Pass     4 Byte  Ops/   Repeat    Seconds   MFLOPS          First   All",
          "             Words  Word   Passes                            Results  Same",
          ""};
}

std::vector<std::string> consoleHead(const std::string& reportingLine) {
  return {"",
          "",
          " ##############################################",
          "",
          " arm_freq=1200",
          "",
          "    Emberfloat Linux/ARM A7 v2.0 " + kDatePicture,
          "",
          reportingLine,
          "",
          "  System    4 Byte  Ops/   Repeat    Seconds   MFLOPS          First   All",
          "    Pass     Words  Word   Passes                            Results  Same",
          ""};
}

// Takes the left list by value, so shared lists such as kEnd are not altered when an expected
// output is put together from parts.
std::vector<std::string> operator+(std::vector<std::string> lines, const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

const std::vector<std::string> kEnd = {"", "                   End at " + kDatePicture, ""};

class BurninRun : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The counter is shared by all tests in the process; left over from an earlier run, it would
    // make the kernels miss the passes they are to disturb.
    calls = 0;
    // This text comes back as the arm_freq line in both expected headings, so the two have to be
    // changed together.
    writeFile("config.txt", "arm_freq=1200\n");
  }

  // resultsFile has to match the arguments: without L the driver writes log0.txt, and with L 7 it
  // writes log7.txt.
  Outcome run(const Form& form, std::vector<const char*> args, const char* resultsFile = "log0.txt") {
    std::vector<const char*> argv{"emberfloat"};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string config = path("config.txt");
    // An empty file in place of the keyboard: a read from it meets the end of the file at once
    // instead of waiting for someone to type.
    FILE* keyboard = std::tmpfile();
    CaptureStdout capture;
    const int status = runBurnin(static_cast<int>(argv.size()), argv.data(), form, {0, keyboard, config.c_str()});
    std::string console = capture.finish();
    std::fclose(keyboard);
    return {status, console, readFile(resultsFile)};
  }
};

}  // namespace

TEST_F(BurninRun, FourPassesAgreeOnBothOutputs) {
  const Outcome out = run(kEmberfloat2, {});
  EXPECT_EQ(out.status, 0);
  std::vector<std::string> filePasses, consolePasses;
  for (const char* pass : {"1", "2", "3", "4"}) {
    filePasses.push_back(std::string("      ") + pass + "       3200     8     5000 " + kTimes + "    0.#########   Yes");
    consolePasses.push_back(std::string("  0    ") + pass + "      3200     8     5000 " + kTimes +
                            "    0.#########   Yes");
  }
  EXPECT_EQ(mismatch(out.file, fileHead(" Using 12 KBytes, 8 Operations Per Word, For Approximately 0 Minutes") +
                                   filePasses + kEnd),
            "");
  EXPECT_EQ(mismatch(out.console,
                     consoleHead("  Reporting approximately every 0 seconds, repeated 4 times") + consolePasses + kEnd),
            "");

  const auto reported = linesFitting(out.file, "      #       3200     8     5000 " + kTimes + "    0.#########   Yes");
  ASSERT_EQ(reported.size(), 4u);
  // The last 17 characters are the first result (11), three spaces and Yes. Comparing them across
  // passes shows that the printed result is the same to all nine decimals.
  const std::string first = reported[0].substr(reported[0].size() - 17);
  for (const std::string& line : reported) EXPECT_TRUE(line.ends_with(first)) << line;
  // This is the figure shown when the kernel does nothing, so a different one proves that the data
  // was really calculated on.
  EXPECT_NE(first, "0.999998987   Yes");
}

TEST_F(BurninRun, ChangedWordIsCaughtAndListedInTheResultsFile) {
  const Outcome out = run(kOneWordChanged, {"L", "7"}, "log7.txt");
  EXPECT_EQ(out.status, 0);
  const auto yes = linesFitting(out.file, "      #       3200     8     5000 " + kTimes + "    0.#########   Yes");
  ASSERT_EQ(yes.size(), 3u) << out.file;
  char expected[16];  // pass 1's First Results, to six decimals
  // The listing shows six decimals where the pass line shows nine, so the expected value is read
  // from pass 1's line and rounded the same way.
  std::snprintf(expected, sizeof expected, "%10.6f", std::stod(yes[0].substr(yes[0].size() - 17, 11)));

  // Passes 3 and 4 are right again after the damage in pass 2, so a changed word does not carry
  // over into later passes. The details follow the end time, and the 7 given with L turns up in
  // the name test7.
  const std::vector<std::string> fileTail = {
      yes[0], "      2       3200     8     5000 " + kTimes + "    See later   No", yes[1], yes[2], kEnd[0], kEnd[1],
      kEnd[2], " First Unexpected Results",
      std::string("  test7      3200     8     5000 word         7 was   0.500000 not ") + expected, ""};
  EXPECT_EQ(mismatch(out.file, fileHead(" Using 12 KBytes, 8 Operations Per Word, For Approximately 0 Minutes") +
                                   fileTail),
            "");

  // The last 21 characters are four spaces, the 11 of the result, three spaces and Yes. Taking
  // them from the file makes the console prove the same digits, while # leaves the pass number
  // open.
  const std::string consoleYes = "  7    #      3200     8     5000 " + kTimes + yes[0].substr(yes[0].size() - 21);
  EXPECT_EQ(mismatch(out.console, consoleHead("  Reporting approximately every 0 seconds, repeated 4 times") +
                                      std::vector<std::string>{
                                          consoleYes,
                                          "  7    2      3200     8     5000 " + kTimes + "    See log     No",
                                          consoleYes, consoleYes} +
                                      kEnd),
            "");
}

TEST_F(BurninRun, OnlyTheFirstTenDifferingWordsAreListed) {
  const Outcome out = run(kTwelveWordsChanged, {});
  EXPECT_EQ(linesFitting(out.file, "      #       3200     8     5000 " + kTimes + "    See later   No").size(), 2u)
      << out.file;
  const auto listed = linesFitting(out.file, "  test0      3200     8     5000 word        ## was   0.##0000 not   0.######");
  // Twelve words differ but ten are listed: all six of pass 2, then the first four of pass 3. The
  // limit therefore counts over the whole run and not per pass.
  const char* words[] = {"20", "21", "22", "23", "24", "25", "30", "31", "32", "33"};
  ASSERT_EQ(listed.size(), 10u) << out.file;
  for (std::size_t i = 0; i < 10; ++i) {
    // In this layout the two-digit word number starts at column 45 and the value found at column
    // 54, counted from 0.
    EXPECT_EQ(listed[i].substr(45, 2), words[i]) << listed[i];
    EXPECT_EQ(listed[i].substr(54, 8), i < 6 ? "0.500000" : "0.750000") << listed[i];
  }
}

TEST_F(BurninRun, WordsOneStepOffAtEitherEndAreCaught) {
  const Outcome out = run(kEndWordsNudged, {});
  const auto failed = linesFitting(out.file, "      #       3200     8     5000 " + kTimes + "    See later   No");
  ASSERT_EQ(failed.size(), 2u) << out.file;
  EXPECT_TRUE(failed[0].starts_with("      2")) << failed[0];
  EXPECT_TRUE(failed[1].starts_with("      3")) << failed[1];
  // One step of a float below 1 is at most about 0.00000006, too small to be sure of showing in
  // six decimals, so the word numbers are checked and not the two values.
  const std::string entry = "  test0      3200     8     5000 word      #### was   0.###### not   0.######";
  const auto listed = linesFitting(out.file, entry);
  ASSERT_EQ(listed.size(), 2u) << out.file;
  EXPECT_EQ(listed[0].substr(42, 5), "    0");
  // With 3200 words the last index is 3199; finding it shows that the comparison covers the array
  // to its very end.
  EXPECT_EQ(listed[1].substr(42, 5), " 3199");
}

TEST_F(BurninRun, KernelThatDoesNothingEndsWithTheNoCalculationMessage) {
  const Outcome out = run(kNothing, {});
  EXPECT_EQ(out.status, 0);
  for (const std::string* text : {&out.file, &out.console}) {
    const auto lines = linesOf(*text);
    ASSERT_GE(lines.size(), 9u) << *text;
    // A pass of no measurable length shows a huge or infinite MFLOPS figure: not looked at.
    for (std::size_t i = lines.size() - 9; i < lines.size() - 5; ++i)
      EXPECT_TRUE(lines[i].ends_with("    0.999998987   Yes")) << lines[i];
    const std::vector<std::string> want = {"                   End at " + kDatePicture, "",
                                           " ERROR - At least one first result of 0.999999 - no calculations?", ""};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(fitsPicture(lines[lines.size() - 4 + i], want[i])) << *text;
  }
  // The passes all agree, so there is no differing word to list; the error message rests on the
  // first result alone.
  EXPECT_EQ(out.file.find("Unexpected"), std::string::npos);
}

TEST_F(BurninRun, TenMillionWordsMakeOneSweepPerCall) {
  for (const Form* form : {&kEmberfloat1, &kEmberfloat2}) {
    // Both forms write the same file name, so the first one's log is removed to keep its lines out
    // of the second one's exact counts.
    std::filesystem::remove(path("log0.txt"));
    const Outcome out = run(*form, {"K", "10000", "S", "1"});
    EXPECT_EQ(linesFitting(out.file, " Using 40000 KBytes, 2 Operations Per Word, For Approximately 0 Minutes").size(), 1u);
    // Ten million words of 4 bytes are the 40000 KBytes in the heading. The repeat count falls
    // from 5000 at 3200 words to 1 here, and a result other than the untouched 0.999998987 shows
    // that this single sweep did run.
    EXPECT_EQ(linesFitting(out.file, "      #   10000000     2        1 " + kTimes + "    0.999968946   Yes").size(), 4u)
        << out.file;
  }
}
