// The command line of both programs, and the banner lines that show what it chose.
#include "burnin_options.h"
#include "burnin_report.h"
#include "burnin_state.h"
#include "capture_stdout.h"
#include "report_pictures.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace emberfloat;

// The four numbers are the process-wide values expected after args is read; args leaves out the
// program name, which readFresh puts in front.
struct OptionCase {
  std::vector<const char*> args;
  int words;
  int testlog;
  int passes;
  int section;
};

// Quotes each argument so that a failure message still shows an empty one, as ''.
std::string shown(const std::vector<const char*>& args) {
  std::string text;
  for (const char* a : args) text += std::string("'") + a + "' ";
  return text;
}

// The options land in process-wide variables, so startState has to run first: otherwise the 32
// passes left by one row would carry into the next, which expects 4. defaultSection stays in force
// when no usable S is given.
void readFresh(const std::vector<const char*>& args, int defaultSection = 2) {
  startState(defaultSection, kDefaultLoopSeconds);
  std::vector<const char*> argv{"emberfloat2"};
  argv.insert(argv.end(), args.begin(), args.end());
  readOptions(static_cast<int>(argv.size()), argv.data());
}

}  // namespace

// K counts thousands of words, capped at 500000; zero, a negative or a non-number leaves 3200. An
// L of 100 or -7 leaves 0. An S above 3 becomes 3, and 0 keeps the default section.
TEST(BurninOptions, LettersValuesAndLimits) {
  // M gives minutes at four passes each, so 3 makes 12. A zero, negative or unreadable M
  // multiplies the count reached so far by four instead: 4 becomes 16, and after M 2 it is 8 x 4 =
  // 32. The cap 143165576 is 35791394 x 4; times 15 that is 2147483640, just below 2^31, while one
  // minute more would give 2147483700.
  const OptionCase cases[] = {
      {{}, 3200, 0, 4, 2},
      {{"K", "1"}, 1000, 0, 4, 2},
      {{"k", "600000"}, 500000000, 0, 4, 2},
      {{"Kilo", "2147483647"}, 500000000, 0, 4, 2},
      {{"K", "0"}, 3200, 0, 4, 2},
      {{"K", "abc"}, 3200, 0, 4, 2},
      {{"K", "-3"}, 3200, 0, 4, 2},
      {{"L", "7"}, 3200, 7, 4, 2},
      {{"l", "99"}, 3200, 99, 4, 2},
      {{"L", "100"}, 3200, 0, 4, 2},
      {{"L", "-7"}, 3200, 0, 4, 2},
      {{"M", "3"}, 3200, 0, 12, 2},
      {{"M", "0"}, 3200, 0, 16, 2},
      {{"M", "x"}, 3200, 0, 16, 2},
      {{"M", "-2"}, 3200, 0, 16, 2},
      {{"M", "2", "M", "0"}, 3200, 0, 32, 2},
      {{"S", "9"}, 3200, 0, 4, 3},
      {{"S", "1"}, 3200, 0, 4, 1},
      {{"s", "0"}, 3200, 0, 4, 2},
      {{"M", "3", "S"}, 3200, 0, 12, 2},  // a lone trailing letter
      {{"X", "K", "2"}, 2000, 0, 4, 2},   // an unknown letter is skipped alone
      {{"", "K", "2"}, 2000, 0, 4, 2},
      {{"K", "S", "3"}, 3200, 0, 4, 2},   // S is K's value word, 3 then stands alone
      {{"7", "L", "5"}, 3200, 5, 4, 2},
      // Only the first ten arguments count: the sixth pair is never seen, and a letter
      // in tenth place has no value within them.
      {{"L", "1", "L", "2", "L", "3", "L", "4", "L", "5", "K", "9"}, 3200, 5, 4, 2},
      {{"L", "1", "L", "2", "L", "3", "L", "4", "X", "K", "5"}, 3200, 4, 4, 2},
      // Pass counts whose minutes figure (15 s x passes) would leave 32 bits are clamped.
      {{"M", "35791394"}, 3200, 0, 143165576, 2},
      {{"M", "35791395"}, 3200, 0, 143165576, 2},
      {{"M", "2147483647"}, 3200, 0, 143165576, 2},
      {{"M", "35791394", "M", "0"}, 3200, 0, 143165576, 2},
  };
  for (const OptionCase& c : cases) {
    readFresh(c.args);
    EXPECT_EQ(words, c.words) << shown(c.args);
    EXPECT_EQ(testlog, c.testlog) << shown(c.args);
    EXPECT_EQ(passes, c.passes) << shown(c.args);
    EXPECT_EQ(section, c.section) << shown(c.args);
  }
}

TEST(BurninOptions, DerivedValues) {
  struct Derived {
    std::vector<const char*> args;
    int defaultSection, repeats, opwd, sizeX;
    const char *testcpu, *logfile;
  };
  // repeats is 16000000 / words but at least 1: 3200 words give 5000, 1000 give 16000, and
  // 500000000 would give 0. size_x is in bytes, 4 per word, and its largest value still fits a
  // signed 32-bit int.
  const Derived cases[] = {
      {{}, 2, 5000, 8, 12800, "test0", "log0.txt"},
      {{}, 3, 5000, 32, 12800, "test0", "log0.txt"},
      {{"K", "1", "S", "1", "L", "7"}, 2, 16000, 2, 4000, "test7", "log7.txt"},
      {{"K", "10000"}, 2, 1, 8, 40000000, "test0", "log0.txt"},
      {{"K", "500000"}, 2, 1, 8, 2000000000, "test0", "log0.txt"},
  };
  for (const Derived& c : cases) {
    readFresh(c.args, c.defaultSection);
    deriveRunValues();
    EXPECT_EQ(repeats, c.repeats) << shown(c.args);
    EXPECT_EQ(opwd, c.opwd) << shown(c.args);
    EXPECT_EQ(size_x, c.sizeX) << shown(c.args);
    EXPECT_STREQ(testcpu, c.testcpu) << shown(c.args);
    EXPECT_STREQ(logfile, c.logfile) << shown(c.args);
  }
}

class BurninBanner : public TempDirTest {};

TEST_F(BurninBanner, HeadingBlocksOfFileAndConsole) {
  writeFile("config.txt", "# comment\narm_freq=1200\n\ngpu_mem=128\n");
  // 1000 words of 4 bytes make the heading's 4 KBytes, section 3 its 32 operations, and 12 passes
  // of 15 seconds its 3 minutes.
  readFresh({"K", "1", "M", "3"}, 3);
  deriveRunValues();
  // writeBanner is not handed this stream: it writes through outfile, which must be open before
  // the call.
  outfile = std::fopen(path("log0.txt").c_str(), "a+");
  CaptureStdout capture;
  writeBanner("Linux/ARM A7 v1.0", path("config.txt").c_str());
  const std::string console = capture.finish();
  // Closing flushes the buffered lines, so it must come before readFile.
  std::fclose(outfile);
  outfile = nullptr;

  // The comment and the blank line of config.txt are dropped, the settings indented by one space.
  EXPECT_EQ(mismatch(readFile("log0.txt"),
                     {"", " ##############################################", "", " arm_freq=1200", " gpu_mem=128", "",
                      "    Emberfloat Linux/ARM A7 v1.0 " + kDatePicture, "",
                      " Using 4 KBytes, 32 Operations Per Word, For Approximately 3 Minutes", "",
                      "   Pass     4 Byte  Ops/   Repeat    Seconds   MFLOPS          First   All",
                      "             Words  Word   Passes                            Results  Same", ""}),
            "");
  EXPECT_EQ(mismatch(console, {"", "", " ##############################################", "", " arm_freq=1200",
                               " gpu_mem=128", "", "    Emberfloat Linux/ARM A7 v1.0 " + kDatePicture, "",
                               "  Reporting approximately every 15 seconds, repeated 12 times", "",
                               "  System    4 Byte  Ops/   Repeat    Seconds   MFLOPS          First   All",
                               "    Pass     Words  Word   Passes                            Results  Same", ""}),
            "");
}

TEST_F(BurninBanner, MinutesFigureOfTheLargestPassCount) {
  // Both values end at their caps: 143165576 passes x 15 / 60 is 35791394 minutes, and 500000000
  // words x 4 bytes is 2000000 KBytes.
  readFresh({"M", "2147483647", "K", "500000"});
  deriveRunValues();
  outfile = std::fopen(path("log0.txt").c_str(), "a+");
  CaptureStdout capture;
  writeFile("config.txt", "");
  writeBanner("Linux/ARM A7 v2.0", path("config.txt").c_str());
  const std::string console = capture.finish();
  std::fclose(outfile);
  outfile = nullptr;
  EXPECT_EQ(
      linesFitting(readFile("log0.txt"), " Using 2000000 KBytes, 8 Operations Per Word, For Approximately 35791394 Minutes")
          .size(),
      1u);
  EXPECT_EQ(linesFitting(console, "  Reporting approximately every 15 seconds, repeated 143165576 times").size(), 1u);
}
