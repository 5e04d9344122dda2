/*
 * Checks what getMHz writes to the console and to a results file for small configuration files in
 * a temporary folder. The settings pass through a listing file, thizPiz.txt, in that same folder,
 * and much here concerns that file: what happens when something else already has its name, and
 * when two programs use it at once. The fixture's report() makes one run and hands back both
 * texts, which are expected to be equal.
 */
#include "boot_config.h"
#include "capture_stdout.h"
#include "child_process.h"
#include "temp_dir.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Runs the report and returns {console, results file}.
class BootReportTest : public TempDirTest {
 protected:
  std::pair<std::string, std::string> report(BootReport variant, const char* configFile) {
    // Opened for appending, so text from an earlier run stays in front. A test that reports more
    // than once removes results.txt between runs.
    FILE* out = std::fopen(path("results.txt").c_str(), "a+");
    CaptureStdout capture;
    getMHz(out, variant, configFile);
    std::string console = capture.finish();
    // Closing writes out what stdio still buffers, so the file is complete when it is read back.
    std::fclose(out);
    return {console, readFile("results.txt")};
  }
};

const std::string kLongSetting = "dtoverlay=" + std::string(140, 'x');  // 150 characters

}  // namespace

TEST_F(BootReportTest, ListsSettingsWithoutCommentsOrBlankLinesInPiecesOf99) {
  writeFile("config.txt", "# comment\n\narm_freq=1200\n#gpu_mem=64\ngpu_mem=128\n\n" + kLongSetting + "\n");
  // Each piece has a space before it, and the line ends only with the setting: the 150 characters
  // come out as a space, 99 characters, a space and the last 51. An empty line closes the report.
  const std::string list =
      " arm_freq=1200\n gpu_mem=128\n " + kLongSetting.substr(0, 99) + " " + kLongSetting.substr(99) + "\n\n";

  // Naming std::pair in the first element fixes the list's type, which the bare braces after it
  // rely on.
  for (auto [variant, heading] : {std::pair{BootReport::plain, ""}, {BootReport::withHeading, " Boot Settings\n\n"}}) {
    std::filesystem::remove(path("results.txt"));
    auto [console, file] = report(variant, path("config.txt").c_str());
    EXPECT_EQ(console, heading + list);
    EXPECT_EQ(file, heading + list);
  }
}

TEST_F(BootReportTest, MissingConfigurationGivesTheEmptyLineOnly) {
  // A missing configuration is no error: the heading, if asked for, and the closing empty line are
  // still written.
  auto [console, file] = report(BootReport::plain, path("absent.txt").c_str());
  EXPECT_EQ(console, "\n");
  EXPECT_EQ(file, "\n");
  std::filesystem::remove(path("results.txt"));
  std::tie(console, file) = report(BootReport::withHeading, path("absent.txt").c_str());
  EXPECT_EQ(console, " Boot Settings\n\n\n");
  EXPECT_EQ(file, " Boot Settings\n\n\n");
}

TEST_F(BootReportTest, LinkOrFifoInTheListingsPlaceIsReplacedNeverFollowed) {
  writeFile("config.txt", "arm_freq=1200\n");
  writeFile("outside.txt", " someone else's\n");
  const std::string outside = path("outside.txt");
  // This file appears only if something writes through the dangling link, so its absence
  // afterwards shows that the link was not followed.
  const std::string nowhere = path("made-through-a-link.txt");
  const struct {
    const char* name;
    std::function<int(const char*)> plant;
  } cases[] = {
      {"link to a file", [&](const char* at) { return symlink(outside.c_str(), at); }},
      {"link to nothing yet", [&](const char* at) { return symlink(nowhere.c_str(), at); }},
      {"link into a missing folder", [&](const char* at) { return symlink(path("missing/dir/x").c_str(), at); }},
      {"FIFO", [](const char* at) { return mkfifo(at, 0666); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path("results.txt"));
    ASSERT_EQ(c.plant(path("thizPiz.txt").c_str()), 0) << std::strerror(errno);
    alarm(60);  // a wait on the FIFO ends the tests rather than holding them
    auto [console, file] = report(BootReport::plain, path("config.txt").c_str());
    EXPECT_EQ(console, " arm_freq=1200\n\n");
    EXPECT_EQ(file, " arm_freq=1200\n\n");
    EXPECT_EQ(readFile("outside.txt"), " someone else's\n");
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    // symlink_status looks at the name itself. A check that followed links would also pass for a
    // link to a regular file.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path("thizPiz.txt"))));
    // The listing holds the setting as the configuration has it; the leading space belongs to the
    // report.
    EXPECT_EQ(readFile("thizPiz.txt"), "arm_freq=1200\n");
    // Cancels the timer, which would otherwise end the process during a later test.
    alarm(0);
    // Frees the name, since symlink and mkfifo fail with EEXIST on one already taken.
    std::filesystem::remove(path("thizPiz.txt"));
  }
}

TEST_F(BootReportTest, FolderOrDeviceInTheListingsPlaceGivesTheNotice) {
  writeFile("config.txt", "arm_freq=1200\n");
  const struct {
    const char* name;
    std::function<int(const char*)> plant;
  } cases[] = {
      {"folder", [](const char* at) { return mkdir(at, 0755); }},
      {"device node", [](const char* at) { return mknod(at, S_IFCHR | 0666, makedev(1, 5)); }},  // /dev/zero
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path("results.txt"));
    // Only a lack of permission skips the case. After another failure to plant, the assertion
    // below finds nothing there and fails.
    if (c.plant(path("thizPiz.txt").c_str()) != 0 && errno == EPERM) continue;  // a device node needs root
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path("thizPiz.txt"))));
    alarm(60);  // an endless read of the device ends the tests rather than holding them
    // The heading is asked for, yet the notice is expected without it: it takes the place of the
    // whole report.
    auto [console, file] = report(BootReport::withHeading, path("config.txt").c_str());
    alarm(0);
    EXPECT_EQ(console, " MHz details not available\n\n");
    EXPECT_EQ(file, " MHz details not available\n\n");
    std::filesystem::remove(path("thizPiz.txt"));
  }
}

TEST(BootConfigPath, IsOneOfTheTwoFirmwareLocations) {
  const std::string chosen = bootConfigPath();
  EXPECT_TRUE(chosen == "/boot/firmware/config.txt" || chosen == "/boot/config.txt") << chosen;
  // The answer depends on the machine running the tests. Where the /boot/firmware file exists it
  // must win, and where neither exists one of the two names must still come back.
  if (std::filesystem::exists("/boot/firmware/config.txt")) {
    EXPECT_EQ(chosen, "/boot/firmware/config.txt");
  }
}

TEST_F(BootReportTest, ProgramsStartedTogetherEachListTheirOwnSettings) {
  // Long lists keep the listing command busy, so unguarded runs would read each other's file.
  const char* configs[2] = {"config0.txt", "config1.txt"};
  const char* outputs[2] = {"results0.txt", "results1.txt"};
  std::string lists[2];
  for (int program = 0; program < 2; ++program) {
    std::string config;
    for (int line = 0; line < 3000; ++line) {
      char setting[64];
      std::snprintf(setting, sizeof setting, "setting_%d=%d\n", program, line);
      config += setting;
      // The setting brings its own line break, so only the space is added here; the report's
      // closing empty line follows after the loop.
      lists[program] += std::string(" ") + setting;
    }
    lists[program] += "\n";
    writeFile(configs[program], config);
  }
  pid_t programs[2];
  for (int program = 0; program < 2; ++program) {
    // The child reports by its status: 0 when all ten rounds matched, 1 for a list that differs
    // from its own, 2 when its console output could not be sent to /dev/null.
    programs[program] = startChild([&, program] {
      const std::string config = path(configs[program]);
      if (std::freopen("/dev/null", "w", stdout) == nullptr) return 2;
      for (int round = 0; round < 10; ++round) {
        // Mode "w" empties the file, so each round compares exactly one report.
        FILE* out = std::fopen(path(outputs[program]).c_str(), "w");
        getMHz(out, BootReport::plain, config.c_str());
        std::fclose(out);
        if (readFile(outputs[program]) != lists[program]) return 1;
      }
      return 0;
    });
  }
  // Waiting starts only after both programs have been started; waiting inside the loop above would
  // run them one after the other and test nothing shared.
  for (pid_t program : programs) EXPECT_EQ(waitStatus(program), 0);
}
