/*
 * Checks the boot settings report, which getMHz writes both to the console and to an open results
 * file; the tests compare the two with the exact text expected. The list passes through a
 * temporary file, thizPiz.txt, which one test makes impossible to create and another has two
 * processes compete for.
 */
#include "boot_config.h"
#include "capture_stdout.h"
#include "child_process.h"
#include "temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Runs the report and returns {console, results file}.
class BootReportTest : public TempDirTest {
 protected:
  std::pair<std::string, std::string> report(BootReport variant, const char* configFile) {
    // Opened for appending, so a second report in the same test would follow the first; the tests
    // remove the file in between. Closing it flushes the text before it is read back.
    FILE* out = std::fopen(path("results.txt").c_str(), "a+");
    CaptureStdout capture;
    getMHz(out, variant, configFile);
    std::string console = capture.finish();
    std::fclose(out);
    return {console, readFile("results.txt")};
  }
};

const std::string kLongSetting = "dtoverlay=" + std::string(140, 'x');  // 150 characters

}  // namespace

TEST_F(BootReportTest, ListsSettingsWithoutCommentsOrBlankLinesInPiecesOf99) {
  writeFile("config.txt", "# comment\n\narm_freq=1200\n#gpu_mem=64\ngpu_mem=128\n\n" + kLongSetting + "\n");
  // Each piece gets a leading space, but only the end of a setting gets a line break: the 150
  // characters come out as 99, a space and 51 on one line. The last newline is the empty line that
  // ends the list.
  const std::string list =
      " arm_freq=1200\n gpu_mem=128\n " + kLongSetting.substr(0, 99) + " " + kLongSetting.substr(99) + "\n\n";

  for (auto [variant, heading] : {std::pair{BootReport::plain, ""}, {BootReport::withHeading, " Boot Settings\n\n"}}) {
    std::filesystem::remove(path("results.txt"));
    auto [console, file] = report(variant, path("config.txt").c_str());
    EXPECT_EQ(console, heading + list);
    EXPECT_EQ(file, heading + list);
  }
}

TEST_F(BootReportTest, MissingConfigurationGivesTheEmptyLineOnly) {
  auto [console, file] = report(BootReport::plain, path("absent.txt").c_str());
  EXPECT_EQ(console, "\n");
  EXPECT_EQ(file, "\n");
  std::filesystem::remove(path("results.txt"));
  std::tie(console, file) = report(BootReport::withHeading, path("absent.txt").c_str());
  EXPECT_EQ(console, " Boot Settings\n\n\n");
  EXPECT_EQ(file, " Boot Settings\n\n\n");
}

TEST_F(BootReportTest, UnreadableListGivesTheNotice) {
  // The configuration itself is readable, so the notice can only come from the list file. It also
  // replaces the heading that was asked for.
  writeFile("config.txt", "arm_freq=1200\n");
  // A link into a folder that does not exist: the shell cannot create it, nor can we open it.
  std::filesystem::create_symlink(path("missing/dir/thizPiz.txt"), path("thizPiz.txt"));
  auto [console, file] = report(BootReport::withHeading, path("config.txt").c_str());
  EXPECT_EQ(console, " MHz details not available\n\n");
  EXPECT_EQ(file, " MHz details not available\n\n");
}

TEST(BootConfigPath, IsOneOfTheTwoFirmwareLocations) {
  const std::string chosen = bootConfigPath();
  EXPECT_TRUE(chosen == "/boot/firmware/config.txt" || chosen == "/boot/config.txt") << chosen;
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
    // The program's number is in each setting, so a line from the other list is recognised.
    for (int line = 0; line < 3000; ++line) {
      char setting[64];
      std::snprintf(setting, sizeof setting, "setting_%d=%d\n", program, line);
      config += setting;
      lists[program] += std::string(" ") + setting;
    }
    lists[program] += "\n";
    writeFile(configs[program], config);
  }
  pid_t programs[2];
  for (int program = 0; program < 2; ++program) {
    programs[program] = startChild([&, program] {
      const std::string config = path(configs[program]);
      // The report also goes to the console, where 3000 lines a round would drown the test's own
      // output.
      if (std::freopen("/dev/null", "w", stdout) == nullptr) return 2;
      for (int round = 0; round < 10; ++round) {
        FILE* out = std::fopen(path(outputs[program]).c_str(), "w");
        getMHz(out, BootReport::plain, config.c_str());
        std::fclose(out);
        // Checked after each of the ten rounds, as a later round rewrites the file and would hide
        // a mixed-up list.
        if (readFile(outputs[program]) != lists[program]) return 1;
      }
      return 0;
    });
  }
  // The whole wait status is compared, so a child ended by a signal fails as well as one that
  // returned 1 or 2.
  for (pid_t program : programs) EXPECT_EQ(waitStatus(program), 0);
}
