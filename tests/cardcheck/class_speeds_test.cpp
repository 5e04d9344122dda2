// The class speeds on real file systems: a few MiB and fractions of a second, so that the
// figures' values are never asserted, only that each run gave one and that nothing of the
// test file is left, whether the measure ended, was stopped, or met a full disk.
#include "class_speeds.h"

#include "stop_flag.h"
#include "temp_dir.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

namespace cardcheck {
namespace {

constexpr std::uint64_t MiB = 1ull << 20;
const char* const kSubFolder = "boardsuite-card-0123456789abcdef";

class CardSpeeds : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    clearStopForTests();
    folder_ = path(kSubFolder);
    ASSERT_EQ(mkdir(folder_.c_str(), 0700), 0);
  }
  void TearDown() override {
    clearStopForTests();
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
    TempDirTest::TearDown();
  }

  // The sub-folder made a file system of its own (needs root).
  bool mountOn(const char* type, const char* options) {
    if (mount(type, folder_.c_str(), type, 0, options) != 0) return false;
    mounted_ = true;
    return true;
  }

  std::uint64_t freeBytes() const {
    struct statvfs device {};
    EXPECT_EQ(statvfs(folder_.c_str(), &device), 0);
    return static_cast<std::uint64_t>(device.f_frsize) * device.f_bavail;
  }

  SpeedResult measure(const SpeedPlan& plan, std::uint64_t free) {
    return measureClassSpeeds(folder_, free, plan, [this](const std::string& line) { lines_.push_back(line); });
  }

  std::vector<std::string> leftInFolder() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) names.push_back(entry.path().filename());
    return names;
  }

  // Every figure with a value from each of its runs, and the lines in the results file's
  // order: the file, each run's four, each figure's median with its spread.
  void expectMeasured(const SpeedResult& result, int runs) {
    ASSERT_TRUE(result.measured) << result.failure;
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.failure, "");
    ASSERT_EQ(lines_.size(), 1u + 4u * runs + 4u);
    EXPECT_EQ(lines_[0].rfind("Speed file: ", 0), 0u) << lines_[0];
    const char* names[] = {"sequential write", "sequential read", "random write", "random read"};
    for (int figure = 0; figure < kFigures; ++figure) {
      const FigureRuns& found = result.figures[figure];
      ASSERT_EQ(found.runs.size(), static_cast<std::size_t>(runs)) << names[figure];
      for (int run = 0; run < runs; ++run) {
        EXPECT_GT(found.runs[run], 0) << names[figure] << " run " << run + 1;
        EXPECT_EQ(lines_[1 + 4 * run + figure], runLine(run + 1, static_cast<Figure>(figure), found.runs[run]));
        EXPECT_EQ(lines_[1 + 4 * run + figure].find(names[figure]), 13u) << lines_[1 + 4 * run + figure];
      }
      EXPECT_DOUBLE_EQ(found.median, summarizeRuns(found.runs).median);
      EXPECT_EQ(lines_[1 + 4 * runs + figure], figureLine(static_cast<Figure>(figure), found));
    }
  }

  std::string folder_;
  bool mounted_ = false;
  std::vector<std::string> lines_;
};

TEST_F(CardSpeeds, FourFiguresOfThreeRuns) {
  // 6 MiB: the sequential runs meet a last block shorter than the others at each pass.
  const SpeedResult result = measure({6 * MiB, 0.2, 3}, freeBytes());
  expectMeasured(result, 3);
  EXPECT_TRUE(result.direct) << "this ext4 takes O_DIRECT";
  EXPECT_EQ(result.fileBytes, 6 * MiB);
  EXPECT_FALSE(result.shortened);
  EXPECT_EQ(lines_[0], "Speed file: 6291456 bytes");
  EXPECT_EQ(leftInFolder(), std::vector<std::string>{});
}

TEST_F(CardSpeeds, ShortSpace) {
  if (!mountOn("tmpfs", "size=40m")) GTEST_SKIP() << "cannot mount a tmpfs (needs root): " << std::strerror(errno);
  const SpeedResult result = measure({1ull << 30, 0.1, 1}, freeBytes());
  expectMeasured(result, 1);
  EXPECT_TRUE(result.shortened);
  EXPECT_EQ(result.fileBytes, 24 * MiB) << "40 MiB less the margin of 16";
  EXPECT_EQ(lines_[0], "Speed file: 25165824 bytes (the free space is short)");
  EXPECT_EQ(leftInFolder(), std::vector<std::string>{});
}

TEST_F(CardSpeeds, NoRoom) {
  const SpeedResult result = measure({6 * MiB, 0.1, 1}, 16 * MiB);
  EXPECT_FALSE(result.measured);
  EXPECT_EQ(result.failure, "the free space is too short for a speed file: 16777216 bytes free");
  EXPECT_EQ(lines_, std::vector<std::string>{});
  EXPECT_EQ(leftInFolder(), std::vector<std::string>{});
}

TEST_F(CardSpeeds, DiskFull) {
  // Another writer took the room after the free space was read.
  if (!mountOn("tmpfs", "size=8m")) GTEST_SKIP() << "cannot mount a tmpfs (needs root): " << std::strerror(errno);
  const SpeedResult result = measure({32 * MiB, 0.1, 1}, 1ull << 30);
  EXPECT_FALSE(result.measured);
  EXPECT_FALSE(result.stopped);
  EXPECT_EQ(result.failure.rfind("the speed file's write at byte ", 0), 0u) << result.failure;
  EXPECT_NE(result.failure.find(" failed: the disk is full"), std::string::npos) << result.failure;
  EXPECT_EQ(leftInFolder(), std::vector<std::string>{});
}

TEST_F(CardSpeeds, StopMidRun) {
  // Runs of 15 s each: only a stop looked at between operations ends this in time.
  std::future<SpeedResult> running =
      std::async(std::launch::async, [this] { return measure({6 * MiB, 15, 1}, freeBytes()); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  askStop();
  ASSERT_EQ(running.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the stop was not looked at";
  const SpeedResult result = running.get();
  EXPECT_TRUE(result.stopped);
  EXPECT_FALSE(result.measured);
  EXPECT_EQ(result.failure, "");
  EXPECT_EQ(lines_, std::vector<std::string>{"Speed file: 6291456 bytes"});
  EXPECT_EQ(leftInFolder(), std::vector<std::string>{});
}

TEST_F(CardSpeeds, BufferedWhereDirectRefused) {
  // ramfs refuses O_DIRECT (tmpfs takes it on this kernel).
  if (!mountOn("ramfs", "mode=0700")) GTEST_SKIP() << "cannot mount a ramfs (needs root): " << std::strerror(errno);
  const SpeedResult result = measure({4 * MiB, 0.1, 2}, 1ull << 30);
  expectMeasured(result, 2);
  EXPECT_FALSE(result.direct);
  EXPECT_EQ(leftInFolder(), std::vector<std::string>{});
}

TEST_F(CardSpeeds, NameTaken) {
  // A name already there, a link above all, is neither opened, written through nor removed.
  const std::string target = path("elsewhere");
  writeFile("elsewhere", "kept");
  const std::string name = folder_ + "/speed-0123456789abcdef";
  ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0);
  const SpeedResult result = measure({6 * MiB, 0.1, 1}, freeBytes());
  EXPECT_FALSE(result.measured);
  EXPECT_EQ(result.failure, "the speed file " + name + " could not be made: File exists");
  EXPECT_EQ(leftInFolder(), std::vector<std::string>{"speed-0123456789abcdef"});
  EXPECT_EQ(readFile("elsewhere"), "kept");
}

}  // namespace
}  // namespace cardcheck
