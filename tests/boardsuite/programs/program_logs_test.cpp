// Each results-file layout read back from files its program made: clean, with an error
// found by the program's own check, and cut short.
#include "monitor.h"
#include "program_fixtures.h"
#include "programs/programs.h"
#include "temp_dir.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace boardsuite;

// The programs run inside the test process and write their files under bare names, so these tests
// need a temporary folder to work in.
class ProgramLogs : public TempDirTest {};

TEST_F(ProgramLogs, BurninCleanRun) {
  // The second argument is the number of passes asked for. It agrees here with what the file
  // announces, one minute of four passes.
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
  // The fixture changes one word after the third kernel call, and with one call a pass that is the
  // third pass, passes[2]. No count is asked for, so the file's own is used.
  const ProgramResult result = readBurninLog(fixtures::burninLog(1, 3));
  ASSERT_EQ(result.passes.size(), 4u);
  EXPECT_TRUE(result.passes[1].sound);
  EXPECT_FALSE(result.passes[2].sound);
  EXPECT_EQ(result.errors, 1);
  ASSERT_EQ(result.errorLines.size(), 1u);
  EXPECT_NE(result.errorLines[0].find("test1"), std::string::npos) << result.errorLines[0];
  // Word 7 is the one the fixture adds 0.5 to, so the line kept is the program's report of this
  // very change.
  EXPECT_NE(result.errorLines[0].find("word         7 was"), std::string::npos) << result.errorLines[0];
  EXPECT_TRUE(result.problems.empty());
}

TEST_F(ProgramLogs, BurninCutShortSaysWhereItEnds) {
  const std::string whole = fixtures::burninLog();
  // Half of the seven-character marker is its three spaces, so the third pass has lost its answer.
  // A pass whose line is not whole is not counted, neither as sound nor as failed.
  const ProgramResult result = readBurninLog(fixtures::cutInside(whole, "   Yes\n", 3), 4);
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(result.passes.size(), 2u);
  ASSERT_EQ(result.problems.size(), 1u);
  EXPECT_EQ(result.problems[0], "ends after pass 2 of 4, without its End line (the last line is cut short)");
}

TEST_F(ProgramLogs, BurninPassesAskedForOrAsTheFileSays) {
  // The file ends properly and is only shorter than asked, which is a problem of its own and not
  // one of a missing End line.
  EXPECT_EQ(readBurninLog(fixtures::burninLog(), 8).problems, std::vector<std::string>{"holds 4 passes of 8"});
  const std::string file = " ##\n    Emberfloat Linux/ARM A7 v2.0 Tue Dec 22 04:43:29 2026\n\n"
                           " Using 12 KBytes, 8 Operations Per Word, For Approximately 3 Minutes\n";
  // With no count asked for, it comes from the banner: 3 minutes at four passes a minute make 12.
  EXPECT_EQ(readBurninLog(file).passesExpected, 12);
}

TEST_F(ProgramLogs, BurninOnlyTheLatestRunCounts) {
  // Leaves a spoiled run in log1.txt. The second call writes to the same file, and nothing of the
  // first may show in the result.
  fixtures::burninLog(1, 2);
  const ProgramResult result = readBurninLog(fixtures::burninLog(1));
  EXPECT_EQ(result.passes.size(), 4u);
  EXPECT_EQ(result.errors, 0);
}

TEST_F(ProgramLogs, FileWithoutABanner) {
  // Without the title line nothing else in the text is taken up. The livloops and Vistamark texts
  // hold lines that would mean something after a title, and still the missing title is the one
  // problem.
  EXPECT_EQ(readBurninLog("").problems, std::vector<std::string>{"no burn-in title line"});
  EXPECT_EQ(readIntstressLog("garbage\n").problems, std::vector<std::string>{"no intstress title line"});
  EXPECT_EQ(readLivloopsLog(" Part 1 of 3 start at\n").problems, std::vector<std::string>{"no livloops title line"});
  EXPECT_EQ(readStorestressLog(" ####\n").problems, std::vector<std::string>{"no storestress separator line"});
  EXPECT_EQ(readVistamarkLog(" Test  1    4.00 seconds,  68.71 FPS\n").problems,
            std::vector<std::string>{"no Vistamark title line"});
}

TEST_F(ProgramLogs, IntstressCleanRun) {
  const ProgramResult result = readIntstressLog(fixtures::intstressLog());
  EXPECT_TRUE(result.complete);
  // Each of the program's twelve tests is a pass.
  EXPECT_EQ(result.passes.size(), 12u);
  EXPECT_EQ(result.errors, 0);
  EXPECT_TRUE(result.problems.empty());
  EXPECT_EQ(result.unit, "MB/s");
}

TEST_F(ProgramLogs, IntstressChangedWordInAWriteReadTest) {
  const auto tamper = [](intstress::Stage stage, int test, int) {
    // Flips one bit after test 2 has written its data and before it is read back, so the program's
    // own comparison has to find it. Tests count from 1 and passes from 0: test 2 is passes[1].
    if (stage == intstress::Stage::written && test == 2) intstress::xx[100] ^= 1u;
  };
  const ProgramResult result = readIntstressLog(fixtures::intstressLog(1, tamper));
  EXPECT_TRUE(result.complete);
  // The wrong word does not end the run; all twelve tests are there and the file is complete.
  EXPECT_EQ(result.passes.size(), 12u);
  EXPECT_EQ(result.errors, 1);
  EXPECT_FALSE(result.passes[1].sound);
  ASSERT_FALSE(result.errorLines.empty());
  EXPECT_NE(result.errorLines[0].find("ERROR"), std::string::npos);
}

TEST_F(ProgramLogs, IntstressTwoWrongWordsInOneTestAreOneError) {
  const auto tamper = [](intstress::Stage stage, int test, int) {
    if (stage == intstress::Stage::written && test == 2) {
      intstress::xx[100] ^= 1u;
      intstress::xx[200] ^= 4u;
    }
  };
  const ProgramResult result = readIntstressLog(fixtures::intstressLog(1, tamper));
  // Reads the file again from the folder to show that the program did see two words. The reader
  // counts failed tests, not words, so its result stays at one error.
  EXPECT_NE(fixtures::fileText("logInt1.txt").find("2 errors found"), std::string::npos)
      << "the program counted both words";
  EXPECT_EQ(result.errors, 1);
  EXPECT_FALSE(result.passes[1].sound);
  EXPECT_TRUE(result.passes[2].sound);
}

TEST_F(ProgramLogs, IntstressChangedWordBeforeTheReads) {
  const auto tamper = [](intstress::Stage stage, int test, int) {
    // Here the test number counts within the reading tests, which follow six others: the fourth of
    // them is the tenth pass, passes[9].
    if (stage == intstress::Stage::beforeReads && test == 4) intstress::xx[9] += 1;
  };
  const ProgramResult result = readIntstressLog(fixtures::intstressLog(1, tamper));
  // A lower bound, because the changed word stays in memory and more than one reading test may
  // meet it.
  EXPECT_GE(result.errors, 1);
  EXPECT_FALSE(result.passes[9].sound);
}

TEST_F(ProgramLogs, IntstressCutShort) {
  const std::string whole = fixtures::intstressLog();
  const ProgramResult result = readIntstressLog(fixtures::cutInside(whole, "Result OK", 7));
  EXPECT_FALSE(result.complete);
  // The cut falls in the seventh result, so six tests are whole.
  EXPECT_EQ(result.passes.size(), 6u);
  ASSERT_EQ(result.problems.size(), 1u);
  EXPECT_EQ(result.problems[0], "ends after test 6 of 12, without its End line (the last line is cut short)");
}

namespace {

// The order matters: the log gives the parts and the failed checks, and the console's ratings are
// then added to the passes the log has made. The speeds come from the console alone.
ProgramResult readLivloops(const fixtures::LivloopsRun& run) {
  ProgramResult result = readLivloopsLog(run.log);
  readLivloopsConsole(run.console, result);
  return result;
}

}  // namespace

// Each part's geometric mean, as the console shows it after the part's result lines.
std::vector<double> consoleGeomeans(const std::string& console) {
  // A reading of the console independent of the tested one, to compare the speeds with. The 14
  // skips the words "Geometric Mean"; stod passes over the blanks after them and stops at the
  // first character that is not part of the number.
  std::vector<double> means;
  for (std::size_t at = console.find("Geometric Mean"); at != std::string::npos;
       at = console.find("Geometric Mean", at + 1))
    means.push_back(std::stod(console.substr(at + 14, 32)));
  return means;
}

TEST_F(ProgramLogs, LivloopsCleanRunItsPartsAsPasses) {
  const fixtures::LivloopsRun run = fixtures::livloopsRun();
  const ProgramResult result = readLivloops(run);
  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(result.passesExpected, 3);
  ASSERT_EQ(result.passes.size(), 3u);
  const std::vector<double> means = consoleGeomeans(run.console);
  ASSERT_EQ(means.size(), 4u) << "three parts and the overall ratings";
  for (std::size_t p = 0; p < 3; ++p) {
    EXPECT_TRUE(result.passes[p].sound);
    // The fourth mean, of the overall ratings, belongs to no part and is left out of the
    // comparison.
    EXPECT_DOUBLE_EQ(result.passes[p].speed, means[p]) << p;
    // The target per kernel is so short that a part may well be timed at zero seconds.
    EXPECT_GE(result.passes[p].seconds, 0);
  }
  EXPECT_EQ(result.errors, 0);
  EXPECT_TRUE(result.errorLines.empty());
  // The text after << is evaluated only when the check fails, so problems[0] is never read from an
  // empty list.
  EXPECT_TRUE(result.problems.empty()) << result.problems[0];
  EXPECT_EQ(result.unit, "MFLOPS");
}

// Kernel 5 of part 2 and kernel 12 of part 3 give another checksum in every repetition:
// the first is not the standard value, the later ones (where the short target gives
// more than one) differ from the first. One failed check per kernel and part.
TEST_F(ProgramLogs, LivloopsChecksumsThatDiffer) {
  const auto seam = [](int p, int k, int repetition, double& sum) {
    // The part p counts from 0 and the kernel k from 1, so p == 1 with k == 5 is what the log
    // calls Section 2 Test 5. Adding the repetition's number makes the checksums differ from each
    // other as well as from the standard value.
    if ((p == 1 && k == 5) || (p == 2 && k == 12)) sum += repetition;
  };
  const fixtures::LivloopsRun run = fixtures::livloopsRun(2, seam);
  const ProgramResult result = readLivloops(run);
  EXPECT_TRUE(result.complete);
  ASSERT_EQ(result.passes.size(), 3u);
  EXPECT_TRUE(result.passes[0].sound);
  EXPECT_FALSE(result.passes[1].sound);
  EXPECT_FALSE(result.passes[2].sound);
  // However many repetitions report a difference, each kernel and part counts once.
  EXPECT_EQ(result.errors, 2);
  ASSERT_FALSE(result.errorLines.empty());
  EXPECT_EQ(result.errorLines[0].rfind("Section 2 Test  5 pass     1 Non-standard result was", 0), 0u)
      << result.errorLines[0];
  EXPECT_TRUE(result.problems.empty());
  // How often a kernel repeats depends on the machine's speed. Where the log has a line for a
  // later repetition, it must be among the error lines too; where it has none, there is nothing to
  // look for.
  if (run.log.find("Different result") != std::string::npos) {
    const auto different = std::find_if(result.errorLines.begin(), result.errorLines.end(),
                                        [](const std::string& line) { return contains(line, "Different result"); });
    EXPECT_NE(different, result.errorLines.end());
  }
}

TEST_F(ProgramLogs, LivloopsCutShortInItsThirdPart) {
  const fixtures::LivloopsRun whole = fixtures::livloopsRun();
  fixtures::LivloopsRun cut = whole;
  // Only the log is cut; the console still shows the ratings of all three parts. With part 3's
  // start line broken off, part 2 is not taken as finished either, so one pass remains.
  cut.log = fixtures::cutInside(whole.log, " Part 3 of 3 start at");
  const ProgramResult result = readLivloops(cut);
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(result.passes.size(), 1u);
  ASSERT_EQ(result.problems.size(), 1u);
  EXPECT_EQ(result.problems[0], "ends after part 1 of 3, without its End of test line (the last line is cut short)");
}

TEST_F(ProgramLogs, LivloopsConsoleWithoutThePartsRatings) {
  fixtures::LivloopsRun run = fixtures::livloopsRun();
  // Ends the console before part 2 begins, so part 1's mean is the only one left in it.
  run.console = run.console.substr(0, run.console.find("Calibrating part 2 of 3"));
  const ProgramResult result = readLivloops(run);
  // The log is whole and still gives three passes. Each part without a rating is a problem of its
  // own, and the parts before it keep their speed.
  ASSERT_EQ(result.passes.size(), 3u);
  EXPECT_DOUBLE_EQ(result.passes[0].speed, consoleGeomeans(run.console).at(0));
  EXPECT_EQ(result.problems, (std::vector<std::string>{"its console shows no ratings of part 2",
                                                       "its console shows no ratings of part 3"}));
}

// The shortest run: one pattern, so the reading phase lasts under a second, ends before
// its first progress line, and the repeat read reads one block.
TEST_F(ProgramLogs, StorestressCleanShortRun) {
  const ProgramResult result = readStorestressLog(fixtures::storestressLog({"P", "1", "R", "2", "S", "1"}));
  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(result.errors, 0);
  EXPECT_TRUE(result.problems.empty()) << result.problems[0];
  // How many passes there are depends on the machine's speed, so the test asks for at least one
  // before it looks at the last.
  ASSERT_FALSE(result.passes.empty()) << "the repeat read at least";
  for (const Pass& pass : result.passes) EXPECT_TRUE(pass.sound);
  EXPECT_GE(result.passes.back().seconds, 1.0) << "a second on its one block";
  EXPECT_EQ(result.unit, "MB/s");
  // 0 stands for no count to hold the file to.
  EXPECT_EQ(result.passesExpected, 0);
}

TEST_F(ProgramLogs, StorestressChangedWordOnDisk) {
  // Runs between the write phase and the read phase, so the program compares the disk's content
  // with what it meant to write. It returns nothing, as ASSERT_EQ requires of the function it
  // stands in.
  const auto damage = [] {
    const int fd = open("ztestz30", O_WRONLY);
    const std::uint32_t seven = 7;
    // Words are 4 bytes long, so offset 9 * 4 = 36 is word 9, the word the error line names. The
    // program finds 7 where it wrote 0.
    ASSERT_EQ(pwrite(fd, &seven, sizeof seven, 9 * 4), 4);
    close(fd);
  };
  const ProgramResult result = readStorestressLog(fixtures::storestressLog({"P", "1", "S", "1"}, 3, damage));
  EXPECT_TRUE(result.complete);
  // Each pass meets it again; the tenth fault ends the phase.
  EXPECT_EQ(result.errors, 10);
  ASSERT_EQ(result.errorLines.size(), 10u);
  EXPECT_EQ(result.errorLines[0], "Pass   1 file szzztestz0 word  9, data error was 00000007 expected 00000000");
  EXPECT_TRUE(result.problems.empty()) << result.problems[0];
}

TEST_F(ProgramLogs, StorestressStoppedForSpace) {
  // Asks for so much that the program gives up before its first pass. Its own Exit line becomes
  // the problem, and no second one about a missing End line is added.
  const ProgramResult result = readStorestressLog(fixtures::storestressLog({"R", "1000000"}));
  EXPECT_TRUE(result.started);
  EXPECT_FALSE(result.complete);
  EXPECT_TRUE(result.passes.empty());
  EXPECT_EQ(result.problems, std::vector<std::string>{"says: Exit - Not Enough Free Space"});
}

// The device filled by another writer during the write phase: the program says so at the
// end of the line that names the file, and ends there.
TEST_F(ProgramLogs, StorestressFailedWriteIsAnError) {
  // Where the setting cannot be made, the test is skipped and not failed: what it checks is the
  // reader, not the machine.
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  ASSERT_EQ(mkdir(path("disk").c_str(), 0755), 0);
  // A small file system of its own can really be filled, so the program meets a true failed write
  // without touching the machine's disk.
  if (std::system(("mount -t tmpfs -o size=16m tmpfs " + path("disk") + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here";
  // Unmounts on every way out from here on, an ASSERT that returns early included. The lazy option
  // detaches the mount even while a file on it is still open.
  struct Unmount {
    std::string at;
    ~Unmount() { (void)!std::system(("umount -l " + at).c_str()); }
  } unmount{path("disk")};
  std::ofstream("config.txt") << "arm_freq=1200\n";
  std::ofstream("typed.txt").flush();
  // argv keeps only a pointer to these characters, so the string has to live until the run is
  // over.
  const std::string disk = path("disk");
  const char* argv[] = {"storestress", "F", disk.c_str(), "P", "8", "R", "1", "C", "L", "1"};
  storestress::Seams seams;
  FILE* input = std::fopen("typed.txt", "r");
  seams.input = input;
  seams.bootConfig = "config.txt";
  // Room for the first 0.5 MB file and part of the second.
  seams.beforeWrite = [&] {
    const int fd = open((disk + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
    static char block[65536];
    // Writes until the device takes no more; the last block may go in only in part, which is why
    // the size is asked of the file afterwards and not counted.
    while (write(fd, block, sizeof block) > 0) {
    }
    // Gives back 768 KB: the first file takes 512 of them, and the 256 left hold only half of the
    // second.
    ASSERT_EQ(ftruncate(fd, lseek(fd, 0, SEEK_END) - 768 * 1024), 0);
    close(fd);
  };
  CaptureStdout console;
  results::resetForTests();
  // Run directly and not through fixtures::storestressLog, which offers no way to set beforeWrite.
  storestress::runStorestress(static_cast<int>(std::size(argv)), argv, seams);
  console.finish();
  std::fclose(input);
  const ProgramResult result = readStorestressLog(fixtures::fileText("IOlog1.txt"));
  EXPECT_FALSE(result.complete);
  // A failed write counts as an error of the run, with the program's line as evidence, and the
  // file is incomplete as well.
  EXPECT_EQ(result.errors, 1);
  EXPECT_EQ(result.errorLines, std::vector<std::string>{"File 1    0.50 MB  Error writing file"});
}

TEST_F(ProgramLogs, StorestressCutShort) {
  const std::string whole = fixtures::storestressLog({"P", "1", "S", "1"});
  // The cut falls in the write phase, which makes no pass until it is over. With no known count,
  // the problem says "after pass 0" without an "of".
  const ProgramResult result = readStorestressLog(fixtures::cutInside(whole, " File 3 "));
  EXPECT_FALSE(result.complete);
  EXPECT_TRUE(result.passes.empty());
  EXPECT_EQ(result.problems,
            std::vector<std::string>{"ends after pass 0, without its End of test line (the last line is cut short)"});
}

// A minute of reading made by storestress P 4 R 2 M 1 (4 files of 0.50 MB): each
// stretch between progress lines at its own speed, the repeat read last.
TEST_F(ProgramLogs, StorestressReadingStretches) {
  const ProgramResult result = readStorestressLog(fixtures::fileText(SUITE_BOARDSUITE_FIXTURES "/IOlog-reading.txt"));
  EXPECT_TRUE(result.complete);
  // One write phase, four stretches of 15 seconds in the minute of reading, and the repeat read.
  ASSERT_EQ(result.passes.size(), 6u);
  EXPECT_DOUBLE_EQ(result.passes[0].seconds, 0.01) << "the write phase, elapsed";
  EXPECT_DOUBLE_EQ(result.passes[0].speed, 4 * 0.5 / 0.01);
  EXPECT_DOUBLE_EQ(result.passes[1].seconds, 15);
  // 2901 passes over 4 files of 0.5 MB are 5802 MB, in 15 seconds 386.8 MB/s.
  EXPECT_DOUBLE_EQ(result.passes[1].speed, 2901 * 4 * 0.5 / 15);
  // The progress lines count from the start of the reading, so the second stretch has 5898 - 2901
  // = 2997 passes. Without the subtraction each stretch would look faster than the one before.
  EXPECT_DOUBLE_EQ(result.passes[2].speed, (5898 - 2901) * 4 * 0.5 / 15);
  // The file gives 0.07 minutes; the product with 60 is not exact in binary, hence the tolerance.
  EXPECT_NEAR(result.passes[5].seconds, 4.2, 1e-9);
  // 26140 blocks of 0.0625 MB are 1633.75 MB, read in 4.2 seconds.
  EXPECT_DOUBLE_EQ(result.passes[5].speed, 26140 * 0.0625 / (0.07 * 60));
}

// Vistamark.txt of real runs off screen, 96 x 64 pixels: R 1 (15 tests of 4 seconds),
// the benchmark (16 tests of 10 seconds and the table), and one that stopped when EGL
// would not start.
std::string vistamarkFixture(const char* name) {
  return fixtures::fileText(std::string(SUITE_BOARDSUITE_FIXTURES "/Vistamark-") + name);
}

TEST_F(ProgramLogs, VistamarkReliabilityRunItsTestsAsPasses) {
  // The tests differ in length and speed, so the checks below take values from both ends of the
  // list: a test read twice or left out would shift them.
  const ProgramResult result = readVistamarkLog(vistamarkFixture("reliability.txt"), 15);
  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(result.passesExpected, 15);
  ASSERT_EQ(result.passes.size(), 15u);
  EXPECT_DOUBLE_EQ(result.passes[0].seconds, 4.00);
  EXPECT_DOUBLE_EQ(result.passes[0].speed, 68.71);
  EXPECT_DOUBLE_EQ(result.passes[13].seconds, 4.02);
  EXPECT_DOUBLE_EQ(result.passes[14].speed, 65.17);
  for (const Pass& pass : result.passes) EXPECT_TRUE(pass.sound);
  EXPECT_EQ(result.errors, 0);
  EXPECT_TRUE(result.problems.empty()) << result.problems[0];
  EXPECT_EQ(result.unit, "FPS");
}

TEST_F(ProgramLogs, VistamarkBenchmarkTableIsNoPass) {
  const ProgramResult result = readVistamarkLog(vistamarkFixture("benchmark.txt"));
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(result.passesExpected, 16) << "no reliability banner: the benchmark";
  // The table after the tests repeats figures in a layout of its own; taken for tests, its rows
  // would push the count past 16.
  ASSERT_EQ(result.passes.size(), 16u);
  EXPECT_GE(result.passes[15].seconds, 10.0);
  EXPECT_TRUE(result.problems.empty()) << result.problems[0];
  // More tests than asked for is a problem just as fewer is, since the file is then not from the
  // run that was asked for.
  EXPECT_EQ(readVistamarkLog(vistamarkFixture("benchmark.txt"), 15).problems,
            std::vector<std::string>{"holds 16 of 15 tests"});
}

TEST_F(ProgramLogs, VistamarkCutShortOrStoppedAtTheStart) {
  const std::string whole = vistamarkFixture("reliability.txt");
  // Seven tests are whole; the eighth has lost its number and its figures.
  const ProgramResult cut = readVistamarkLog(fixtures::cutInside(whole, " Test  8 "), 15);
  EXPECT_FALSE(cut.complete);
  EXPECT_EQ(cut.passes.size(), 7u);
  EXPECT_EQ(cut.problems, std::vector<std::string>{
                              "ends after test 7 of 15, without its End Time line (the last line is cut short)"});
  const ProgramResult stopped = readVistamarkLog(vistamarkFixture("no-display.txt"), 15);
  // A title with no test after it is still a run that started. This sets it apart from a text
  // without a title, which gives another problem.
  EXPECT_TRUE(stopped.started);
  EXPECT_TRUE(stopped.passes.empty());
  EXPECT_EQ(stopped.problems, std::vector<std::string>{"ends after test 0 of 15, without its End Time line"});
  // Runs append: the one that stopped, after a whole one, is the one that counts.
  EXPECT_TRUE(readVistamarkLog(whole + vistamarkFixture("no-display.txt"), 15).passes.empty());
}

TEST_F(ProgramLogs, VistamarkDisplayChecksInWords) {
  // The whole explanation is compared once: the condition that failed, what it means, and what the
  // program needs to run. The cases below look only for the meaning.
  EXPECT_EQ(explainVistamarkEnd(vistamarkFixture("no-display.stderr")),
            "could not set up its display: the check `((EGLBoolean)0) != result' failed (EGL would not initialise "
            "the display, choose a configuration or make the context current); it needs the board's screen, an X "
            "display (DISPLAY), or --off-screen");
  const struct {
    const char* complaint;
    const char* meaning;
  } cases[] = {
      {"Vistamark: VistamarkR:65: init: Assertion `state->display!=((EGLDisplay)0)' failed.\n", "(EGL found no display)"},
      {"Vistamark: VistamarkR:77: init: Assertion `state->context!=((EGLContext)0)' failed.\n",
       "(EGL gave no OpenGL ES 1.x context)"},
      {"Vistamark: VistamarkR:80: init: Assertion `success >= 0' failed.\n", "(the display's size could not be read)"},
      {"Vistamark: VistamarkR:102: init: Assertion `state->surface != ((EGLSurface)0)' failed.\n",
       "(no surface of the window's size could be made)"},
  };
  for (const auto& c : cases) EXPECT_NE(explainVistamarkEnd(c.complaint).find(c.meaning), std::string::npos) << c.meaning;
  // No assertion, no explanation: the caller gets an empty text and not a guess.
  EXPECT_EQ(explainVistamarkEnd(""), "");
  EXPECT_EQ(explainVistamarkEnd("Vistamark: init: Assertion `cut"), "") << "no end to the condition";
}

TEST_F(ProgramLogs, VistamarkTextureFailureFromItsConsole) {
  ProgramResult result = readVistamarkLog(vistamarkFixture("no-display.txt"), 15);
  // The console's problem is added after those the log has given, so it is looked for at the end
  // of the list.
  readVistamarkConsole(vistamarkFixture("short-texture.console"), result);
  EXPECT_EQ(result.problems.back(), "its console says: Error reading raspi.raw");
  ProgramResult clean = readVistamarkLog(vistamarkFixture("reliability.txt"), 15);
  // Ordinary result lines on the console add nothing.
  readVistamarkConsole(" Test  1    4.00 seconds,  68.71 FPS\n", clean);
  EXPECT_TRUE(clean.problems.empty());
}

TEST_F(ProgramLogs, MonitorSamples) {
  // The string shares its name with the namespace. Before :: only namespaces and types are looked
  // up, so fixtures::fileText below still means the namespace.
  const std::string fixtures = SUITE_THERMWATCH_FIXTURES;
  const char* argv[] = {"Thermwatch", "P", "1", "S", "1"};
  // Kept in a variable because sources takes a pointer to its characters, which must stay valid
  // during the monitor's run.
  const std::string config = fixtures + "/config.txt";
  const thermwatch::Sources sources{fixtures + "/scripted-vcgencmd", fixtures + "/scaling_cur_freq", config.c_str()};
  {
    CaptureStdout console;
    thermwatch::runMonitor(5, argv, sources);
  }
  const MonitorLog log = readMonitorLog(fixtures::fileText("Thermwatch.txt"));
  EXPECT_TRUE(log.started);
  // One sample at the start and one after the second asked for.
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
  // The first line is whole and stays a sample, though it has no temperature. The last has no
  // newline: its "temp=4" could be the start of any longer number, so the line is dropped and the
  // log marked as cut short.
  ASSERT_EQ(log.samples.size(), 1u);
  EXPECT_FALSE(log.samples[0].celsius.has_value());
  EXPECT_TRUE(log.cutShort);
}

// What a sensor cannot give is no reading; the line is still a sample, its time kept.
TEST_F(ProgramLogs, MonitorReadingsNoSensorGives) {
  struct Case {
    const char* line;
    std::optional<double> celsius;
    int scaling;
    int arm;
  };
  // Each field is judged alone, so one bad value does not spoil the others. Temperatures that are
  // not finite, below absolute zero as -273.2 is, or as high as 200.5 become no value. A clock
  // that is negative, too large for an int or as high as 200000 becomes 0, the unmeasured clock.
  // Text after the temperature's unit is ignored.
  const Case cases[] = {
      {"    2.0       600 scaling MHz,   1200 ARM MHz, temp=47.2'C", 47.2, 600, 1200},
      {"    2.0       600 scaling MHz,   1200 ARM MHz, temp=-40.0'C", -40.0, 600, 1200},
      {"    2.0       600 scaling MHz,   1200 ARM MHz, temp=nan'C", std::nullopt, 600, 1200},
      {"    2.0       600 scaling MHz,   1200 ARM MHz, temp=inf'C", std::nullopt, 600, 1200},
      {"    2.0       600 scaling MHz,   1200 ARM MHz, temp=1e308'C", std::nullopt, 600, 1200},
      {"    2.0       600 scaling MHz,   1200 ARM MHz, temp=-273.2'C", std::nullopt, 600, 1200},
      {"    2.0       600 scaling MHz,   1200 ARM MHz, temp=200.5'C", std::nullopt, 600, 1200},
      {"    2.0  99999999999999999999 scaling MHz, 200000 ARM MHz, temp=47.2'C", 47.2, 0, 0},
      {"    2.0        -5 scaling MHz,      0 ARM MHz, temp=47.2'Cgarbage", 47.2, 0, 0},
  };
  for (const Case& c : cases) {
    const auto sample = readMonitorLine(c.line);
    ASSERT_TRUE(sample.has_value()) << c.line;
    EXPECT_EQ(sample->seconds, 2.0) << c.line;
    EXPECT_EQ(sample->celsius, c.celsius) << c.line;
    EXPECT_EQ(sample->scalingMHz, c.scaling) << c.line;
    EXPECT_EQ(sample->armMHz, c.arm) << c.line;
  }
  // These give no sample at all: without a valid time there is no moment to place the readings at,
  // and a line that ends before the ARM clock is not a whole one.
  for (const char* line : {"    nan       600 scaling MHz,   1200 ARM MHz, temp=47.2'C",
                           "   -1.0       600 scaling MHz,   1200 ARM MHz, temp=47.2'C",
                           " Seconds", "    2.0       600 scaling MHz"})
    EXPECT_FALSE(readMonitorLine(line).has_value()) << line;
}
