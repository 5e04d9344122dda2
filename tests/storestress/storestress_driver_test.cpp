/*
 * Drives whole runs through runStorestress with command line words, typed input and seams, then
 * checks the status, the console text, the results file, the data files left behind and how much
 * input was used. The seams replace the input stream, the boot configuration and the allocator,
 * and their beforeWrite and afterWrite hooks let a test fill the disk or damage files in the
 * middle of a run. The program keeps state in globals, so the tests that loop over cases reset it
 * and remove the old results file before each run.
 */
#include "storestress_driver.h"
#include "storestress_fixtures.h"

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

namespace fs = std::filesystem;

// Whole runs in a fresh folder with a boot configuration of one setting. M 1 P 1 makes
// the main reading phase 1/164 of a minute; S 1 times the one block for a second.
class DriverRun : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    resetStorestress();
    // The comment and the empty line are there to be skipped: head() expects arm_freq=1200 alone.
    writeFile("config.txt", "# firmware\n\narm_freq=1200\n");
  }

  // Returns the program's status: 1 for a run that got through, even with read errors found, and 0
  // for one that stopped early. The text in typed is what a user would enter; when it is empty,
  // the first wait meets the end of input.
  int run(std::vector<const char*> args, const std::string& typed = "", storestress::Seams seams = {}) {
    // An input that a test has set itself is kept; stdin is replaced, so that no run waits for a
    // real keyboard.
    if (seams.input == stdin) seams.input = typedInput(typed);
    // A named string, because bootConfig is just a pointer into it and has to last until the run
    // returns.
    const std::string config = path("config.txt");
    seams.bootConfig = config.c_str();
    args.insert(args.begin(), "storestress");
    CaptureStdout capture;
    const int status = storestress::runStorestress(static_cast<int>(args.size()), args.data(), seams);
    console = capture.finish();
    return status;
  }

  // The data files left in a folder.
  static std::vector<std::string> dataFilesIn(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().filename().string().starts_with("ztestz")) found.push_back(entry.path().filename());
    // A directory is listed in no fixed order, and the callers compare whole lists.
    std::sort(found.begin(), found.end());
    return found;
  }

  std::string console;
};

// Console and results file differ in the hash line only, up to the storage checks; the
// console has one empty line more at the top.
std::vector<std::string> head(bool console, const std::string& folder) {
  std::vector<std::string> lines;
  if (console) lines.push_back("");
  // The hash line is 42 wide on the console and 63 in the file. The disk figures depend on the
  // device and so are given as pictures.
  lines.insert(lines.end(), {"", " " + std::string(console ? 42 : 63, '#'), "", "", " arm_freq=1200", "",
                             " Current Directory Path: ", " " + folder,
                             " Total MB #######, Free MB #######, Used MB #######"});
  return lines;
}

// size is the text of one file's megabytes, such as 1.00, padded to 8 places in the heading and to
// 7 in the file lines; minutes is padded to 4.
std::vector<std::string> writing(const char* size, const char* minutes) {
  std::vector<std::string> lines = {"", " Linux Storage Stress Test for ARM v2.0, " + kDatePicture, "",
                                    format(" File size%8s MB x 4 files, minimum reading time %4s minutes", size, minutes),
                                    ""};
  for (int n = 0; n < 4; ++n) lines.push_back(format(" File %d %7s MB written in ####.## seconds ", n, size));
  lines.insert(lines.end(), {"", "", "         Total ####.## seconds, Elapsed ####.## seconds"});
  return lines;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST_F(DriverRun, CompleteRunWritesReadsChecksAndRemovesItsFiles) {
  timespec start{}, end{};
  clock_gettime(CLOCK_REALTIME, &start);
  // No prompt comes in a run without faults, so "rest" must still be unread at the end.
  EXPECT_EQ(run({"M", "1", "P", "1", "S", "1"}, "rest"), 1);
  clock_gettime(CLOCK_REALTIME, &end);
  const double took = static_cast<double>(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
  const std::string here = fs::current_path().string();
  const std::vector<std::string> reading = {
      "", "              Start Reading " + kDatePicture, "", "", "            Start Repeat Read " + kDatePicture, "",
      " Passes in 1 second(s) for each of 1 blocks of 64KB:", "", " ######", "",
      format(" %d read passes of 64KB blocks in #####.## minutes", storestress::passCount2), "",
      "  No errors found during reading tests"};
  const auto consolePictures = head(true, here) + writing("1.00", "0.0") + reading + std::vector<std::string>{""};
  EXPECT_EQ(mismatch(console, consolePictures), "") << console;
  const auto filePictures = head(false, here) + writing("1.00", "0.0") + reading +
                            std::vector<std::string>{"", "              End of test " + kDatePicture, ""};
  EXPECT_EQ(mismatch(readFile("IOlog0.txt"), filePictures), "") << readFile("IOlog0.txt");
  EXPECT_GE(storestress::passCount, 1);
  // Repeat reads come in batches of 20, so the total is a multiple of it.
  EXPECT_EQ(storestress::passCount2 % 20, 0);
  EXPECT_TRUE(dataFilesIn(path("")).empty());
  EXPECT_EQ(unread(), "rest");
  // The repeat read's minutes: its one block's second at least, and no more than the run
  // had left after the main phase's minimum of 1/164 minute.
  const std::string file = readFile("IOlog0.txt");
  const std::size_t summary = file.find(" read passes of 64KB blocks in ");
  // Stops here when the line is absent, as npos would send the pointer below out of the text.
  ASSERT_NE(summary, std::string::npos) << file;
  double printed = 0;
  ASSERT_EQ(std::sscanf(file.c_str() + summary, " read passes of 64KB blocks in %lf minutes", &printed), 1);
  // One second is 0.0167 minutes. The figure is printed with two decimals, so rounding may move it
  // by 0.005 either way.
  EXPECT_GE(printed, 1.0 / 60 - 0.005);
  EXPECT_LE(printed, took / 60 + 0.005);
  EXPECT_GE(storestress::totalMins * 60, 1.0);
  // The main phase takes at least 60/164 s, about 0.37 s, of the measured time; what remains is
  // the most the repeat read can have had.
  EXPECT_LE(storestress::totalMins * 60, took - 60.0 / 164);
}

TEST_F(DriverRun, WriteOnlyCachedWithTablesInAnotherFolderAndLog) {
  fs::create_directory(path("disk"));
  const std::string disk = path("disk");
  storestress::Seams seams;
  std::vector<std::string> during;
  // Listed while the files exist, since the run removes them before it returns.
  seams.afterWrite = [&] { during = dataFilesIn(disk); };
  EXPECT_EQ(run({"D", "F", disk.c_str(), "C", "L", "7", "P", "2", "O"}, "", seams), 1);
  EXPECT_EQ(during, (std::vector<std::string>{"ztestz70", "ztestz71", "ztestz72", "ztestz73"}));
  EXPECT_TRUE(dataFilesIn(disk).empty());
  EXPECT_FALSE(fs::exists(path("IOlog0.txt")));
  const std::string file = readFile("IOlog7.txt");
  EXPECT_NE(file.find(" Selected File Path: \n " + disk + "/\n Total MB "), std::string::npos) << file;
  EXPECT_NE(file.find(" minutes\n\n Patterns Generated\n"), std::string::npos) << file;
  // Each sequence starts one file further on and comes round to 0, so row 2 reads 1 2 3 0.
  EXPECT_NE(file.find("\n Sequences\n\n    1        0  1  2  3\n    2        1  2  3  0\n\n\n File 0 "),
            std::string::npos)
      << file;
  EXPECT_EQ(console.find("Patterns Generated"), std::string::npos);
  // After the write phase the console gets only an empty line, the file its end line.
  EXPECT_TRUE(console.ends_with(" seconds\n\n")) << console;
  EXPECT_EQ(mismatch(file.substr(file.rfind("\n         Total")),
                     {"", "         Total ####.## seconds, Elapsed ####.## seconds", "",
                      "              End of test " + kDatePicture, ""}),
            "");
}

TEST_F(DriverRun, CachedReadingPhasesSayCached) {
  EXPECT_EQ(run({"c", "M", "1", "P", "1", "S", "1"}), 1);
  EXPECT_NE(console.find("\n\n          Start Cached Reading "), std::string::npos) << console;
  EXPECT_NE(console.find("\n\n        Start Cached Repeat Read "), std::string::npos) << console;
}

TEST_F(DriverRun, StopsBeforeWriting) {
  // Data files of 3075000 MB: more than any device here has.
  const std::string missing = path("missing");
  const std::string tooLong(5000, 'd');
  const struct {
    std::vector<const char*> args;
    std::string consoleEnd;
    std::string fileEnd;
  } cases[] = {
      {{"R", "300000"}, " Exit - Not Enough Free Space\n\n Press Enter\n", " Exit - Not Enough Free Space\n\n"},
      {{"F", missing.c_str()},
       " Selected File Path: \n " + missing + "/\n Free Disk Space not available - Exit\n Press Enter\n",
       " Selected File Path: \n " + missing + "/\n Free Disk Space not available - Exit\n"},
      {{"F", tooLong.c_str()}, " arm_freq=1200\n\n File Path too long for the data file names - Exit\n Press Enter\n",
       " arm_freq=1200\n\n File Path too long for the data file names - Exit\n"},
  };
  for (const auto& c : cases) {
    // Without this, an ending left by the case before could pass for this one's.
    fs::remove(path("IOlog0.txt"));
    resetStorestress();
    // The line break answers Press Enter; "rest" shows that no more than that one line is taken.
    EXPECT_EQ(run(c.args, "\nrest"), 0);
    EXPECT_TRUE(console.ends_with(c.consoleEnd)) << console;
    const std::string file = readFile("IOlog0.txt");
    EXPECT_TRUE(file.ends_with(c.fileEnd)) << file;
    EXPECT_EQ(file.find("Linux Storage Stress Test"), std::string::npos);
    EXPECT_TRUE(dataFilesIn(path("")).empty());
    EXPECT_EQ(unread(), "rest");
  }
}

TEST_F(DriverRun, CurrentDirectoryThatCannotBeNamedStopsBeforeTheFreeSpaceCheck) {
  // A working directory deeper than the 4096 characters getcwd is given.
  const std::string part(200, 'd');
  int depth = 0;
  // 22 levels of 201 characters, the slash included, make 4422. Each step uses a relative name,
  // since the whole path would be too long for mkdir and chdir.
  for (; depth < 22; ++depth) {
    ASSERT_EQ(mkdir(part.c_str(), 0755), 0);
    ASSERT_EQ(chdir(part.c_str()), 0);
  }
  std::ofstream("config.txt") << "arm_freq=1200\n";
  const int status = run({}, "");
  const std::string file = [] {
    std::ifstream in("IOlog0.txt");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  // rmdir takes empty folders only, so what the run left in the deepest one goes first.
  for (const char* name : {"IOlog0.txt", "thizPiz.txt", "config.txt", "typed.txt"}) unlink(name);
  for (; depth > 0; --depth) {
    ASSERT_EQ(chdir(".."), 0);
    ASSERT_EQ(rmdir(part.c_str()), 0);
  }
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(console.ends_with(" Current Directory Path not available\n Free Disk Space not available - Exit\n"
                                " Press Enter\n"))
      << console;
  EXPECT_TRUE(file.ends_with(" Current Directory Path not available\n Free Disk Space not available - Exit\n")) << file;
}

TEST_F(DriverRun, ResultsFileOrBufferThatCannotBeHad) {
  // A folder in the file's place makes the open fail even for root, whom permissions would not
  // stop.
  fs::create_directory(path("IOlog4.txt"));
  EXPECT_EQ(run({"L", "4"}, "\nrest"), 0);
  EXPECT_EQ(console, " Cannot open results file \n\n Press Enter\n");
  EXPECT_EQ(unread(), "rest");

  storestress::Seams seams;
  seams.allocate = [](std::size_t) -> void* { return nullptr; };
  EXPECT_EQ(run({}, "", seams), 0);
  EXPECT_EQ(console, "\n Memory allocation failed - Exit\n Press Enter\n");
  EXPECT_EQ(readFile("IOlog0.txt"), " Memory allocation failed - Exit\n");
}

TEST_F(DriverRun, DataFileThatCannotBeCreatedRemovesThoseBefore) {
  // This is the third file's name for log number 0. Files 0 and 1 are written before it is reached
  // and must be gone afterwards.
  fs::create_directory(path("ztestz02"));
  storestress::Seams seams;
  EXPECT_EQ(run({"P", "1"}, "", seams), 0);
  EXPECT_TRUE(console.ends_with(" seconds \n Cannot open data file for writing\n\n\n Press Enter\n")) << console;
  EXPECT_TRUE(readFile("IOlog0.txt").ends_with(" seconds \n Cannot open data file for writing\n\n"));
  // Removed are files only: the directory in the third file's place is not the test's.
  EXPECT_EQ(dataFilesIn(path("")), (std::vector<std::string>{"ztestz02"}));
}

// Four files of 1 MB and the 10 MB margin make 14 MB, so the 16 MB disk passes the free space
// check and the run fails on creating the third file.
TEST_F(DriverRun, DeviceWithoutRoomForTheThirdFileRemovesThoseBefore) {
  // The folder itself and two files take the three file entries.
  SmallTmpfs disk(path("disk"), "size=16m,nr_inodes=3");
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const std::string folder = path("disk");
  EXPECT_EQ(run({"F", folder.c_str(), "P", "1"}, "\nrest"), 0);
  EXPECT_NE(console.find("\n File 1    1.00 MB written in "), std::string::npos) << console;
  EXPECT_TRUE(console.ends_with(" seconds \n Cannot open data file for writing\n\n\n Press Enter\n")) << console;
  const std::string file = readFile("IOlog0.txt");
  EXPECT_TRUE(file.ends_with(" seconds \n Cannot open data file for writing\n\n")) << file;
  // A file that could not be created gets no line, unlike one whose writing fails halfway.
  EXPECT_EQ(file.find(" File 2 "), std::string::npos) << file;
  EXPECT_TRUE(disk.names().empty());
  EXPECT_EQ(unread(), "rest");
}

TEST_F(DriverRun, DeviceThatFillsWhileWriting) {
  SmallTmpfs disk(path("disk"), "size=24m");
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  storestress::Seams seams;
  // The check sees room for four files of 2 MB; then something else takes all but 3 MB.
  seams.beforeWrite = [&] { disk.fillLeaving(3 << 20); };
  const std::string folder = path("disk");
  EXPECT_EQ(run({"F", folder.c_str(), "P", "16", "R", "2"}, "", seams), 0);
  // File 0 takes 2 of the 3 MB left, so file 1 finds room for half of its 2 MB.
  EXPECT_TRUE(console.ends_with(" File 1    2.00 MB  Error writing file\n\n\n Press Enter\n")) << console;
  const std::string file = readFile("IOlog0.txt");
  EXPECT_NE(file.find("\n File 0    2.00 MB written in "), std::string::npos) << file;
  EXPECT_TRUE(file.ends_with("\n File 1    2.00 MB  Error writing file\n\n")) << file;
  EXPECT_EQ(disk.names(), (std::vector<std::string>{"filler"}));
}

TEST_F(DriverRun, DeviceWithoutRoomForTheFiles) {
  SmallTmpfs disk(path("disk"), "size=16m");
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const std::string folder = path("disk");
  // Four files of 1.5 MB and the 10 MB margin fit in 16 MB; four of 2 MB do not.
  EXPECT_EQ(run({"F", folder.c_str(), "P", "12", "R", "2", "D"}), 1);
  // 16 patterns by 2 repeats of 64 KB are 2 MB a file: 8 MB and the margin make 18. The disk shows
  // 16 MB free again because the first run has removed its files.
  EXPECT_EQ(run({"F", folder.c_str(), "P", "16", "R", "2"}), 0);
  EXPECT_TRUE(console.ends_with(" Total MB      16, Free MB      16, Used MB       0\n"
                                " Exit - Not Enough Free Space\n\n Press Enter\n"))
      << console;
  EXPECT_TRUE(disk.names().empty());
}

namespace {

constexpr const char* kErrorsVerdict = "\n ERRORS found during reading tests, see above and log\n";
// Has no line break of its own at the end, so the comparisons add the one the console shows after
// it.
constexpr const char* kRemovePrompt = "\n Press Enter TO REMOVE DATA FILES\n or Close Terminal To Keep Files";

}  // namespace

TEST_F(DriverRun, ReadingFaultsEndThePhaseWithTheErrorsVerdict) {
  const struct {
    const char* name;
    std::function<void(const std::string&)> damage;
    std::string fault;
  } cases[] = {
      // One fault line a pass: passes of 2 MB reach the tenth within the minimum time.
      {"one word", [](const std::string& dir) { putWord(dir + "/ztestz02", 0, 5, 1); },
       " Pass   1 file szzztestz2 word  5, data error was 00000001 expected 00000000\n"
       " Pass   2 file szzztestz2 word  5, data error was 00000001 expected 00000000\n"},
      {"ten words",
       [](const std::string& dir) {
         // Word 0 holds the file's number, so the damage starts at word 1. Block 3 holds the
         // pattern 4, and ten faults reach the limit within the first pass.
         for (int w = 1; w <= 10; ++w) putWord(dir + "/ztestz01", 3, w, 0);
       },
       " Pass   1 file szzztestz1 word 10, data error was 00000000 expected 00000004\n"},
      // Never a success, nor a phase that retries without end.
      {"file gone", [](const std::string& dir) { fs::remove(dir + "/ztestz03"); },
       " Cannot open data file for reading\n\n"},
  };
  for (const auto& c : cases) {
    fs::remove(path("IOlog0.txt"));
    resetStorestress();
    storestress::Seams seams;
    const std::string here = path("");
    seams.afterWrite = [&] { c.damage(here); };
    // A run with read errors still returns 1; the faults show in the verdict. The typed line break
    // answers the remove prompt.
    EXPECT_EQ(run({"M", "1", "P", "4", "S", "1", "R", "2"}, "\nrest", seams), 1) << c.name;
    EXPECT_NE(console.find(c.fault), std::string::npos) << c.name << console;
    // The phase ends at once and the repeat read is left out.
    EXPECT_EQ(console.find("Start Repeat Read"), std::string::npos) << c.name << console;
    EXPECT_EQ(console.find("Read passes"), std::string::npos) << c.name << console;
    EXPECT_TRUE(console.ends_with(kErrorsVerdict + std::string(kRemovePrompt) + "\n")) << c.name << console;
    const std::string file = readFile("IOlog0.txt");
    EXPECT_NE(file.find(c.fault), std::string::npos) << c.name << file;
    EXPECT_NE(file.find("\n ERRORS found during reading tests, see above\n\n              End of test "),
              std::string::npos)
        << c.name << file;
    EXPECT_TRUE(dataFilesIn(here).empty()) << c.name;
    EXPECT_EQ(unread(), "rest") << c.name;
  }
}

TEST_F(DriverRun, EndOfInputAtEveryWaitCountsAsEnter) {
  storestress::Seams seams;
  // One wrong word is enough to bring the prompt, which a run without faults does not show.
  seams.afterWrite = [this] { putWord(path("ztestz00"), 0, 9, 7); };
  EXPECT_EQ(run({"M", "1", "P", "1", "S", "1"}, "", seams), 1);
  EXPECT_TRUE(console.ends_with(std::string(kRemovePrompt) + "\n")) << console;
  // Here the end of input removes the files; when a terminal is closed, as tested below, they are
  // kept.
  EXPECT_TRUE(dataFilesIn(path("")).empty());
}

// Closing the terminal at the prompt keeps the data files, as it says; the run ends there.
TEST_F(DriverRun, HangUpAtTheRemovePromptKeepsTheFiles) {
  // EXPECT_EXIT runs this in a child process, so the signal ends the child and the test goes on to
  // look at the files.
  const auto hangUpWhileWaiting = [this] {
    (void)std::freopen("/dev/null", "w", stdout);
    storestress::Seams seams;
    seams.afterWrite = [this] { putWord(path("ztestz00"), 0, 9, 7); };
    std::signal(SIGHUP, SIG_IGN);  // as the program has it
    cookie_io_functions_t hangsUp{};
    // The stream calls this when the program first asks for input, which is at the remove prompt.
    // If the signal did not end the process, the 0 would count as end of input.
    hangsUp.read = [](void*, char*, std::size_t) -> ssize_t {
      raise(SIGHUP);
      return 0;
    };
    writeFile("config.txt", "arm_freq=1200\n");
    std::vector<const char*> args = {"storestress", "M", "1", "P", "1", "S", "1"};
    seams.input = fopencookie(nullptr, "r", hangsUp);
    const std::string config = path("config.txt");
    seams.bootConfig = config.c_str();
    storestress::runStorestress(static_cast<int>(args.size()), args.data(), seams);
    std::exit(0);
  };
  // The signal is ignored at the start, so dying of it shows that the program lets it through at
  // the prompt.
  EXPECT_EXIT(hangUpWhileWaiting(), ::testing::KilledBySignal(SIGHUP), "");
  EXPECT_EQ(dataFilesIn(path("")), (std::vector<std::string>{"ztestz00", "ztestz01", "ztestz02", "ztestz03"}));
  const std::string file = readFile("IOlog0.txt");
  // The file stops at the verdict, with no end-of-test line, and the verdict must have been
  // written out before the wait.
  EXPECT_TRUE(file.ends_with("\n ERRORS found during reading tests, see above\n")) << file;
}

// The usual way to close the terminal: end of input comes first, and the input is then
// no terminal any more. The run still ends its results file.
TEST_F(DriverRun, TerminalClosedAtTheRemovePromptKeepsTheFiles) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  // O_NOCTTY keeps this from becoming the test's controlling terminal, whose closing could send
  // SIGHUP to the tests themselves.
  const int slave = open(ptsname(master), O_RDONLY | O_NOCTTY);
  ASSERT_GE(slave, 0);
  FILE* terminal = fdopen(slave, "r");
  storestress::Seams seams;
  seams.input = terminal;
  seams.afterWrite = [&] {
    putWord(path("ztestz00"), 0, 9, 7);
    // Closed before the reading phases, so the prompt finds the terminal already gone and its read
    // does not wait.
    close(master);
  };
  EXPECT_EQ(run({"M", "1", "P", "1", "S", "1"}, "", seams), 1);
  std::fclose(terminal);
  EXPECT_TRUE(console.ends_with(std::string(kRemovePrompt) + "\n")) << console;
  // This is the difference from a plain end of input: a terminal that has gone away does not count
  // as Enter.
  EXPECT_EQ(dataFilesIn(path("")), (std::vector<std::string>{"ztestz00", "ztestz01", "ztestz02", "ztestz03"}));
  const std::string file = readFile("IOlog0.txt");
  EXPECT_NE(file.find("\n ERRORS found during reading tests, see above\n\n              End of test "),
            std::string::npos)
      << file;
}

namespace {

// What another may have put in a data file's place, with the words that name it.
struct Planted {
  const char* name;
  // Returns 0 or, like the system calls in it, another value with errno set. outside is a file
  // elsewhere that must come through unchanged.
  std::function<int(const std::string& at, const std::string& outside)> plant;
  const char* said;
};

// The link to nothing is a case of its own because opening it with O_CREAT would create its
// target.
const Planted kPlanted[] = {
    {"link to a file", [](const std::string& at, const std::string& outside) { return symlink(outside.c_str(), at.c_str()); },
     "is a symbolic link: data files are never written through one"},
    {"link to nothing yet",
     [](const std::string& at, const std::string& outside) { return symlink((outside + ".new").c_str(), at.c_str()); },
     "is a symbolic link: data files are never written through one"},
    {"second name of a file", [](const std::string& at, const std::string& outside) { return link(outside.c_str(), at.c_str()); },
     "is a file with other links: data files are written to a file of their own only"},
    {"FIFO", [](const std::string& at, const std::string&) { return mkfifo(at.c_str(), 0666); },
     "is a FIFO: data files are written to a file of their own only"},
    {"device node",
     [](const std::string& at, const std::string&) { return mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 5)); },
     "is a device node: data files are written to a file of their own only"},
};

}  // namespace

TEST_F(DriverRun, DataFileNameTakenByAnotherIsNeverWrittenNorRemoved) {
  writeFile("outside.txt", " someone else's\n");
  const std::string outside = path("outside.txt");
  const std::string second = path("ztestz01");
  for (const auto& c : kPlanted) {
    SCOPED_TRACE(c.name);
    fs::remove(path("IOlog0.txt"));
    resetStorestress();
    if (c.plant(second, outside) != 0) {
      ASSERT_EQ(errno, EPERM) << std::strerror(errno);
      continue;  // a device node needs root
    }
    // The reason goes to stderr, apart from the general message on the console and in the results
    // file.
    testing::internal::CaptureStderr();
    alarm(60);  // a wait on the FIFO ends the tests rather than holding them
    EXPECT_EQ(run({"P", "1"}, "\nrest"), 0);
    alarm(0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string(program_invocation_short_name) + ": ztestz01 " + c.said + "\n");
    EXPECT_TRUE(console.ends_with(" seconds \n Cannot open data file for writing\n\n\n Press Enter\n")) << console;
    EXPECT_TRUE(readFile("IOlog0.txt").ends_with(" seconds \n Cannot open data file for writing\n\n"));
    // Data written through the link or the second name would show here.
    EXPECT_EQ(readFile("outside.txt"), " someone else's\n");
    EXPECT_FALSE(fs::exists(outside + ".new"));
    // The first data file, the program's own, is removed; what holds the second's name stays.
    EXPECT_EQ(dataFilesIn(path("")), (std::vector<std::string>{"ztestz01"}));
    EXPECT_EQ(unread(), "rest");
    // The calls that plant the next entry fail on a name that exists.
    fs::remove(second);
  }
}

TEST_F(DriverRun, DataFileReplacedAfterWritingIsNeitherReadNorRemoved) {
  fs::create_directory(path("elsewhere"));
  const struct {
    const char* name;
    std::function<void()> replace;
  } cases[] = {
      {"link to the file moved away",
       [&] {
         // The link leads to the program's own file with its data intact, so it is refused for
         // being a link and not for what it holds.
         fs::rename(path("ztestz02"), path("elsewhere/ztestz02"));
         fs::create_symlink(path("elsewhere/ztestz02"), path("ztestz02"));
       }},
      {"FIFO", [&] {
         fs::remove(path("ztestz02"));
         ASSERT_EQ(mkfifo(path("ztestz02").c_str(), 0666), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(path("IOlog0.txt"));
    resetStorestress();
    storestress::Seams seams;
    seams.afterWrite = c.replace;
    alarm(60);  // a wait on the FIFO ends the tests rather than holding them
    EXPECT_EQ(run({"M", "1", "P", "1", "S", "1"}, "\n", seams), 1);
    alarm(0);
    EXPECT_NE(console.find(" Cannot open data file for reading\n\n"), std::string::npos) << console;
    EXPECT_TRUE(console.ends_with(kErrorsVerdict + std::string(kRemovePrompt) + "\n")) << console;
    // The three untouched files are removed, and the entry now at the third name stays.
    EXPECT_EQ(dataFilesIn(path("")), (std::vector<std::string>{"ztestz02"}));
    // Cleared so that the next case can write its own third file.
    fs::remove(path("ztestz02"));
  }
  EXPECT_TRUE(fs::exists(path("elsewhere/ztestz02")));
}
