/*
 * Checks results files from open to exit status: which bytes end up on disk, what is said on
 * standard error and which status the run would end with. One fixture covers appending, refusing
 * other file types and an ending signal; a second derives from it and adds a small, full tmpfs to
 * make writes fail. A write failure is remembered process-wide, so the fixtures and the case loop
 * reset that state between runs. The parts that need a signal or a time limit run in a child
 * process.
 */
#include "child_process.h"
#include "process_setup.h"
#include "results_file.h"
#include "temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Resetting on both sides keeps a failure remembered by an earlier test out of this one, and one
// provoked here out of the next.
class ResultsFile : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    results::resetForTests();
  }
  void TearDown() override {
    results::resetForTests();
    TempDirTest::TearDown();
  }
};

}  // namespace

TEST_F(ResultsFile, WrittenFileKeepsTheStatus) {
  FILE* file = results::open("log.txt");
  ASSERT_NE(file, nullptr);
  std::fprintf(file, " line one\n");
  EXPECT_TRUE(results::flush(file));
  std::fprintf(file, " line two\n");
  EXPECT_TRUE(results::close(file));
  EXPECT_EQ(readFile("log.txt"), " line one\n line two\n");
  EXPECT_FALSE(results::failed());
  // Without a failed write the caller's own status passes through, 0 and 1 alike.
  EXPECT_EQ(results::exitStatus(0), 0);
  EXPECT_EQ(results::exitStatus(1), 1);
}

TEST_F(ResultsFile, AppendsToWhatEarlierRunsWrote) {
  writeFile("log.txt", " earlier run\n");
  FILE* file = results::open("log.txt");
  ASSERT_NE(file, nullptr);
  std::fprintf(file, " this run\n");
  EXPECT_TRUE(results::close(file));
  EXPECT_EQ(readFile("log.txt"), " earlier run\n this run\n");
}

TEST_F(ResultsFile, AnythingButARegularFileInItsPlaceIsRefusedWithoutAWait) {
  writeFile("outside.txt", " someone else's\n");
  const std::string outside = path("outside.txt");
  const std::string nowhere = path("made-through-a-link.txt");
  const std::string link = ": log.txt is a symbolic link: results are never written through one\n";
  const struct {
    const char* name;
    std::function<int(const char*)> plant;
    std::string said;
  } cases[] = {
      {"link to a file", [&](const char* at) { return symlink(outside.c_str(), at); }, link},
      {"link to nothing yet", [&](const char* at) { return symlink(nowhere.c_str(), at); }, link},
      {"link to a device", [](const char* at) { return symlink("/dev/full", at); }, link},
      {"FIFO", [](const char* at) { return mkfifo(at, 0666); },
       ": log.txt is a FIFO, not a regular file: results are written to a regular file only\n"},
      {"folder", [](const char* at) { return mkdir(at, 0755); },
       ": log.txt is a folder, not a regular file: results are written to a regular file only\n"},
      {"device node", [](const char* at) { return mknod(at, S_IFCHR | 0666, makedev(1, 7)); },
       ": log.txt is a device node, not a regular file: results are written to a regular file only\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Planting may fail only with EPERM, which skips the case; another error stops the test, since
    // the refusal would then be checked against nothing.
    if (c.plant(path("log.txt").c_str()) != 0) {
      ASSERT_EQ(errno, EPERM) << std::strerror(errno);
      continue;  // a device node needs root
    }
    const std::string said = path("said.txt");
    // The child exits 0 for a refusal, 1 if the open succeeded and 2 if its standard error could
    // not be redirected, so a failure here tells which of them happened.
    EXPECT_EQ(inChild([&] {
                alarm(20);  // a wait on the FIFO ends the child rather than the test
                if (std::freopen(said.c_str(), "w", stderr) == nullptr) return 2;
                const bool refused = results::open("log.txt") == nullptr;
                std::fflush(stderr);
                return refused ? 0 : 1;
              }),
              0);
    EXPECT_EQ(readFile("said.txt"), program_invocation_short_name + c.said);
    EXPECT_EQ(readFile("outside.txt"), " someone else's\n");
    // An open that creates files and follows links would have made this target of the dangling
    // link.
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    // Removes the link itself, not its target. Left in place, it would make the next plant fail
    // with EEXIST and stop the test.
    std::filesystem::remove(path("log.txt"));
  }
}

TEST_F(ResultsFile, LineNotYetFlushedIsNeverWrittenByAnEndingSignal) {
  EXPECT_EQ(inChild([] {
              process::prepare();
              FILE* file = results::open("log.txt");
              std::fprintf(file, " complete line\n");
              results::flush(file);
              // This text is still in the stream's buffer when the signal comes. An ending that
              // went through exit() would flush it and leave half a line in the file.
              std::fprintf(file, " half a li");
              raise(SIGTERM);
              return 0;
            }),
            -SIGTERM);
  EXPECT_EQ(readFile("log.txt"), " complete line\n");
}

namespace {

// A results file on a tmpfs of its own that is full but for the rest of the file's last
// page: a line written there fits only in part. Mounting needs root.
class FillingDevice : public ResultsFile {
 protected:
  void SetUp() override {
    ResultsFile::SetUp();
    disk_ = path("disk");
    std::filesystem::create_directory(disk_);
    // A skip here returns from SetUp and leaves out the test body, but TearDown still runs;
    // mounted_ is therefore set only after the mount succeeded.
    if (mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=64k") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs (needs root): " << std::strerror(errno);
    mounted_ = true;
  }
  void TearDown() override {
    // MNT_DETACH lets the unmount succeed even if a failed assertion left the results file open on
    // the device.
    if (mounted_) umount2(disk_.c_str(), MNT_DETACH);
    ResultsFile::TearDown();
  }

  // The results file holding head and a line of dashes, its last page then with room
  // bytes free, and the rest of the device filled. Returns the text the file holds.
  std::string prepare(const std::string& head, std::size_t room) {
    // The file comes to 2 * 4096 - room bytes. With the 13-byte head " earlier run\n" and room 40
    // that is 13 + 8138 dashes + 1 line end = 8152, leaving 40 bytes in the second page. The head,
    // its line end and room must fit in 8192 together, or the unsigned subtraction wraps.
    const std::size_t dashes = 2 * 4096 - room - head.size() - 1;
    const std::string old = head + std::string(dashes, '-') + "\n";
    writeFile("disk/log.txt", old);
    // Asked only after the results file is written, so that its pages are no longer counted as
    // free and the filler takes exactly the rest.
    struct statvfs device{};
    EXPECT_EQ(statvfs(disk_.c_str(), &device), 0);
    const int fd = open((disk_ + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
    EXPECT_GE(fd, 0);
    // Allocates real pages; merely setting the length would leave a sparse file and the device
    // still empty.
    EXPECT_EQ(posix_fallocate(fd, 0, static_cast<off_t>(device.f_frsize * device.f_bfree)), 0);
    close(fd);
    return old;
  }

  void freeRoom() const { std::filesystem::remove(disk_ + "/filler"); }

  std::string disk_;
  bool mounted_ = false;
};

}  // namespace

TEST_F(FillingDevice, FullDeviceIsSaidOnceAndChangesTheStatus) {
  // With room 0 the file fills its two pages exactly, so even the first new byte needs a page the
  // device does not have.
  prepare(" earlier run\n", 0);
  const std::string log = path("disk/log.txt");
  testing::internal::CaptureStderr();
  FILE* file = results::open(log.c_str());
  ASSERT_NE(file, nullptr);
  std::fprintf(file, " line one\n");
  EXPECT_FALSE(results::flush(file));
  std::fprintf(file, " line two\n");
  EXPECT_FALSE(results::flush(file));
  EXPECT_FALSE(results::close(file));
  const std::string said = testing::internal::GetCapturedStderr();
  // Comparing the whole text proves that three failing calls gave a single message.
  EXPECT_EQ(said, std::string(program_invocation_short_name) + ": cannot write " + log + ": No space left on device\n");
  EXPECT_TRUE(results::failed());
  EXPECT_EQ(results::exitStatus(0), results::kWriteFailed);
  EXPECT_EQ(results::exitStatus(1), results::kWriteFailed);
}

TEST_F(FillingDevice, LineThatFitsInPartIsTakenBackToTheLastLineEnd) {
  const std::string log = path("disk/log.txt");
  const struct {
    const char* name;
    std::vector<std::string> flushes;  // each written, then flushed; the last one fails
    std::string kept;                  // what follows the old text in the end
  } cases[] = {
      {"cut in the third line of a block", {" one\n two\n three, longer than the room left\n"}, " one\n two\n"},
      {"cut in the first line", {" a line longer than the room that is left\n"}, ""},
      {"line begun in an earlier flush",
       {" first\n", " File 1    1.00 MB ", "written in    0.01 seconds, and a good deal more than fits\n"},
       " first\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case expects a message of its own, so the failure remembered from the case before must
    // be forgotten first.
    results::resetForTests();
    std::size_t before = 0;
    for (std::size_t i = 0; i + 1 < c.flushes.size(); ++i) before += c.flushes[i].size();
    // Room for the earlier flushes plus 20 bytes of the last one. In the third case that is 7 + 19
    // + 20 = 46: the first two flushes succeed, yet only " first\n" stays, because the second left
    // its line unfinished and is taken back with it.
    const std::string old = prepare(" earlier run\n", before + 20);
    testing::internal::CaptureStderr();
    FILE* file = results::open(log.c_str());
    ASSERT_NE(file, nullptr);
    for (std::size_t i = 0; i < c.flushes.size(); ++i) {
      std::fputs(c.flushes[i].c_str(), file);
      EXPECT_EQ(results::flush(file), i + 1 < c.flushes.size()) << i;
    }
    // Nothing more once a line was lost, even with room again and more text than the
    // stream holds before it writes out by itself.
    freeRoom();
    for (int line = 0; line < 2000; ++line) std::fputs(" a later line, one of two thousand\n", file);
    EXPECT_FALSE(results::flush(file));
    EXPECT_FALSE(results::close(file));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string(program_invocation_short_name) + ": cannot write " + log + ": No space left on device\n");
    const std::string now = readFile("disk/log.txt");
    EXPECT_TRUE(now.starts_with(old));
    // The min keeps substr from throwing when the file has become shorter than the old text, so
    // that shows as a failed expectation instead.
    EXPECT_EQ(now.substr(std::min(now.size(), old.size())), c.kept);
    EXPECT_EQ(results::exitStatus(1), results::kWriteFailed);
    // With the filler already gone, this empties the device for the next prepare.
    std::filesystem::remove(log);
  }
}

TEST_F(FillingDevice, OldTextWithoutItsLineEndIsKept) {
  // A run cut short before may have left part of a line: it is not this run's to take back.
  std::string old = prepare(" earlier run\n", 40);
  old += " earlier run, cut short";
  // These 23 bytes go into the 40 left in the last page, so 17 remain for a new line of 34 bytes.
  std::ofstream(path("disk/log.txt"), std::ios::app) << " earlier run, cut short";
  testing::internal::CaptureStderr();
  FILE* file = results::open(path("disk/log.txt").c_str());
  ASSERT_NE(file, nullptr);
  std::fputs(" a line longer than the room left\n", file);
  // No flush came before, so close itself has to write the buffered line and report that it
  // failed.
  EXPECT_FALSE(results::close(file));
  (void)testing::internal::GetCapturedStderr();
  const std::string now = readFile("disk/log.txt");
  EXPECT_TRUE(now.starts_with(old));
  // The 17 bytes that could fit must be gone, while the unfinished old line before them stays.
  EXPECT_EQ(now.substr(std::min(now.size(), old.size())), "");
}
