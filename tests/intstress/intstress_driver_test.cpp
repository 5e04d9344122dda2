/*
 * Runs the whole program in-process, from its arguments to the closing lines, and compares console
 * and results file with expected shapes. The fixture supplies a fresh folder, a boot configuration
 * and typed input through the seams, and keeps the captured console text. Settings are
 * process-wide, so a test that runs the program twice must reset them in between and set the zero
 * pass time again. The shape builders compose the expected text from the same pattern table the
 * program uses.
 */
#include "capture_stdout.h"
#include "intstress_driver.h"
#include "intstress_fixtures.h"
#include "temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Has the width of a ctime line, 24 characters and the newline, so the actual time does not
// matter.
constexpr const char* kDate = "*** *** ** **:**:** ****\n";

// Whole runs in a fresh folder with a boot configuration of one setting. RrunSecs 0
// (which no option can give) makes every pass one iteration.
class DriverRun : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    resetIntstress();
    // Has to follow the reset, which puts RrunSecs back to 1.
    intstress::RrunSecs = 0;
    writeFile("config.txt", "# firmware\n\narm_freq=1200\n");
  }

  // Callers may set the tamper hook and the area limit. The input and the boot configuration are
  // overwritten here, so values given for those two have no effect.
  int run(std::vector<const char*> args, const std::string& typed = "", intstress::Seams seams = {}) {
    seams.input = typedInput(typed);
    // A named string, because the seams keep only a pointer to its characters and that must stay
    // valid during the run.
    const std::string config = path("config.txt");
    seams.bootConfig = config.c_str();
    args.insert(args.begin(), "intstress");
    CaptureStdout capture;
    const int status = intstress::runIntstress(static_cast<int>(args.size()), args.data(), seams);
    console = capture.finish();
    return status;
  }

  std::string console;
};

// The comment and the blank line of config.txt are absent here: just the setting is expected in
// the banner.
std::string bannerTail(int kb) {
  return std::string(" arm_freq=1200\n\n  Integer Stress Test Linux/ARM A7 v1.0 ") + kDate + "\n" +
         format("   %d KBytes Cache or RAM Space, 0 Seconds Per Test, 12 Tests\n\n", kb);
}

// The Write/Read tests take table rows 6 to 11 and the Read tests rows 0 to 5, hence test + 5 and
// test - 1.
std::string consoleShape(int kb, int log) {
  std::string shape = "\n\n ##############################################\n\n" + bannerTail(kb) + " Write/Read\n";
  for (int test = 1; test <= 6; ++test) shape += passShape(1, test, intstress::pattern1[test + 5], log);
  shape += std::string(kNoErrors) + " Read\n";
  for (int test = 1; test <= 6; ++test) shape += passShape(1, test, intstress::pattern1[test - 1], log);
  return shape + kNoErrors + "\n                    End at " + kDate + "\n";
}

// A Write/Read test has exactly one pass to report at zero seconds. The Read pass count is matched
// merely as ten number characters.
std::string fileShape() {
  std::string shape = "\n ##############################################\n\n" + bannerTail(8) + " Write/Read\n";
  for (int test = 1; test <= 6; ++test) shape += okShape(test, intstress::pattern1[test + 5], "         1");
  shape += " Read\n";
  for (int test = 1; test <= 6; ++test) shape += okShape(test, intstress::pattern1[test - 1], "~~~~~~~~~~");
  return shape + "\n\n                   End at " + kDate + "\n\n";
}

}  // namespace

TEST_F(DriverRun, DefaultRunFromBannerToEndAppendsToTheResultsFile) {
  EXPECT_EQ(run({}), 0);
  EXPECT_TRUE(shaped(console, consoleShape(8, 0))) << console;
  const std::string first = readFile("logInt0.txt");
  EXPECT_TRUE(shaped(first, fileShape())) << first;

  // The second run starts from the same settings in the same folder, so the file must hold the
  // first run's text unchanged, followed by a second complete block.
  resetIntstress();
  intstress::RrunSecs = 0;
  EXPECT_EQ(run({}), 0);
  const std::string both = readFile("logInt0.txt");
  ASSERT_TRUE(both.starts_with(first));
  EXPECT_TRUE(shaped(both.substr(first.size()), fileShape())) << both;
}

TEST_F(DriverRun, OptionsSizeTheAreaAndNameTheLog) {
  intstress::Seams seams;
  // The run allocates its own area, so the hook reaches it through the global pointer. Word 300 is
  // in run 75, an odd one, and therefore holds the second pattern, FFFFFFFF, while the pass line
  // shows the first, 00000000.
  seams.tamper = [](intstress::Stage stage, int test, int) {
    if (stage == intstress::Stage::written && test == 1) intstress::xx[300] = 1;
  };
  EXPECT_EQ(run({"K", "2", "L", "7"}, "", seams), 0);
  EXPECT_FALSE(std::filesystem::exists(path("logInt0.txt")));
  const std::string file = readFile("logInt7.txt");
  EXPECT_NE(file.find("   2 KBytes Cache or RAM Space, 0 Seconds Per Test, 12 Tests\n"), std::string::npos) << file;
  EXPECT_NE(file.find(" 512 4 byte words checked and 1 errors found\n 1 errors\n Pattern FFFFFFFF Was 00000001 Word 300\n"),
            std::string::npos)
      << file;
  EXPECT_NE(console.find(" Log 7 Pass   1 Test 1 of 6, Pattern 00000000,"), std::string::npos) << console;
  EXPECT_NE(console.find("\n                    ERRORS - See logInt7.txt logfile \n\n Read\n"), std::string::npos)
      << console;
  // The Read group closes without errors although the Write/Read group before it reported one.
  EXPECT_NE(console.find(std::string(kNoErrors) + "\n                    End at "), std::string::npos) << console;
}

TEST_F(DriverRun, ClosingNoteWhenAskedFor) {
  // One line of input is taken, and its own newline is kept in the note: typed text with a newline
  // ends in two newlines, text without one in a single newline. Empty input adds no note, and
  // without P the input stays unread.
  const struct {
    std::vector<const char*> args;
    std::string typed;
    bool prompt;
    std::string note;
    std::string unread;
  } cases[] = {
      {{"P"}, "fan off, 21 C\nnext\n", true, " Additional information - fan off, 21 C\n\n", "next\n"},
      {{"p"}, "no newline", true, " Additional information - no newline\n", ""},
      {{"P"}, "", true, "", ""},
      {{}, "unused\n", false, "", "unused\n"},
  };
  const std::string prompt = "\n Type additional information to include in logInt0.txt - Press Enter\n";
  for (const auto& c : cases) {
    std::filesystem::remove(path("logInt0.txt"));
    resetIntstress();
    intstress::RrunSecs = 0;
    EXPECT_EQ(run(c.args, c.typed), 0);
    EXPECT_EQ(console.ends_with(prompt), c.prompt) << c.typed;
    const std::string file = readFile("logInt0.txt");
    // The last match, so that the comparison covers the end of the file with whatever follows the
    // closing time.
    const std::size_t end = file.rfind("End at ");
    ASSERT_NE(end, std::string::npos);
    EXPECT_TRUE(shaped(file.substr(end), std::string("End at ") + kDate + "\n\n" + c.note)) << file;
    EXPECT_EQ(unread(), c.unread);
  }
}

TEST_F(DriverRun, ResultsFileThatCannotBeOpened) {
  // A folder of that name makes opening the file for appending fail, whatever the user's rights.
  std::filesystem::create_directory(path("logInt0.txt"));
  EXPECT_EQ(run({}, "\nrest"), 0);
  EXPECT_EQ(console, " Cannot open results file \n\n Press Enter\n");
  // The Enter is consumed and nothing after it.
  EXPECT_EQ(unread(), "rest");
}

TEST_F(DriverRun, AreaLargerThanTheAllocationSizeEndsTheRun) {
  intstress::Seams seams;
  seams.areaLimit = 0xFFFFFFFFull;  // the board's size_t: 4194304 KBytes + 256 bytes do not fit
  EXPECT_EQ(run({"K", "4194304"}, "\nrest", seams), 1);
  EXPECT_TRUE(console.ends_with(" Cache or RAM Space, 0 Seconds Per Test, 12 Tests\n\n ERROR WILL EXIT\n Press Enter\n"))
      << console;
  // The file ends with the banner: the error message appears on the console alone, and no closing
  // time is written.
  const std::string file = readFile("logInt0.txt");
  EXPECT_TRUE(shaped(file, "\n ##############################################\n\n" +
                               std::string(" arm_freq=1200\n\n  Integer Stress Test Linux/ARM A7 v1.0 ") + kDate +
                               "\n   4194304 KBytes Cache or RAM Space, 0 Seconds Per Test, 12 Tests\n\n"))
      << file;
  EXPECT_EQ(unread(), "rest");
}
