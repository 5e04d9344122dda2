/*
 * Checks how the firmware's throttling flags are read, named and explained when they cannot be
 * had. An answer is parsed to a word of bits, which is then turned into names for the present
 * state and for the time since boot. An answer that does not fit the expected form yields no
 * value, so a failed tool is not mistaken for a board without throttling. The tool itself is tried
 * as a missing file, a silent script and a failing script written to a temporary directory.
 */
#include "judge/throttle.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace boardsuite;

// The low four bits are the present state and the same four, 16 places higher, the state since
// boot. So 0x1 and 0x10000 are both under-voltage, in different lists, and 0x50005 fills both
// alike.
TEST(Throttle, BitsDecodeNowAndSinceBoot) {
  struct Case {
    unsigned bits;
    std::vector<std::string> now;
    std::vector<std::string> sinceBoot;
  };
  const Case cases[] = {
      {0x0, {}, {}},
      {0x1, {"under-voltage"}, {}},
      {0x2, {"frequency capped"}, {}},
      {0x4, {"throttled"}, {}},
      {0x8, {"soft temperature limit"}, {}},
      {0x10000, {}, {"under-voltage"}},
      {0x20000, {}, {"frequency capped"}},
      {0x40000, {}, {"throttled"}},
      {0x80000, {}, {"soft temperature limit"}},
      {0x50005, {"under-voltage", "throttled"}, {"under-voltage", "throttled"}},
      {0xF000F, {"under-voltage", "frequency capped", "throttled", "soft temperature limit"},
       {"under-voltage", "frequency capped", "throttled", "soft temperature limit"}},
      // Bits the firmware may add beyond the known ones are not named.
      {0x00F0, {}, {}},
  };
  for (const Case& c : cases) {
    // The second argument chooses the half: false for now, true for since boot.
    EXPECT_EQ(throttleNames(c.bits, false), c.now) << std::hex << c.bits;
    EXPECT_EQ(throttleNames(c.bits, true), c.sinceBoot) << std::hex << c.bits;
  }
}

TEST(Throttle, Description) {
  EXPECT_EQ(describeThrottle(0x0), "now: none; since boot: none");
  EXPECT_EQ(describeThrottle(0x50005), "now: under-voltage, throttled; since boot: under-voltage, throttled");
  EXPECT_EQ(describeThrottle(0x80000), "now: none; since boot: soft temperature limit");
}

// The name must match from the start, 0x must be there, and nothing but hex digits may follow, bar
// a newline. 0x0 is a real answer of no flags, unlike an empty one. 0x1ffffffff needs 33 bits and
// is refused, not cut short.
TEST(Throttle, FirmwareAnswers) {
  struct Case {
    const char* answer;
    std::optional<unsigned> bits;
  };
  const Case cases[] = {
      {"throttled=0x50005\n", 0x50005},
      {"throttled=0x0\n", 0u},
      {"throttled=0xe0000", 0xE0000},
      {"", std::nullopt},
      {"error: stand-in vcgencmd knows only 'measure_clock arm' and 'measure_temp'\n", std::nullopt},
      {"throttled=\n", std::nullopt},
      {"throttled=0x\n", std::nullopt},
      {"throttled=50005\n", std::nullopt},
      {"throttled=0x5zz\n", std::nullopt},
      {"throttled=0x1ffffffff\n", std::nullopt},
      {"unthrottled=0x1\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseThrottled(c.answer), c.bits) << c.answer;
}

// answered and bits are separate: a missing tool counts as answered though it gave no flags, while
// the silent one does not.
TEST(Throttle, ToolWithoutAnAnswer) {
  const FirmwareAnswer missing = askFirmware("/no/such/vcgencmd");
  EXPECT_TRUE(missing.answered);
  EXPECT_EQ(missing.bits, std::nullopt);
  const FirmwareAnswer silent = askFirmware(std::string(SUITE_BOARDSUITE_FIXTURES) + "/silent-vcgencmd", 0.3);
  EXPECT_FALSE(silent.answered);
  EXPECT_EQ(silent.bits, std::nullopt);
}

// A tool that fails says why: its own words and status reach the verdict, its stderr too.
TEST(Throttle, ToolThatFailsSaysWhy) {
  const std::string dir = testing::TempDir() + "/vchi-tool";
  std::filesystem::create_directories(dir);
  const std::string tool = dir + "/vcgencmd";
  // The temporary stream closes at the end of this statement, so the script is complete before it
  // is run. It writes to stderr alone, which shows that said takes in that stream.
  std::ofstream(tool) << "#!/bin/sh\necho 'VCHI initialization failed' >&2\nexit 255\n";
  // A new file is not executable by default, and the tool is run directly.
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  const FirmwareAnswer failed = askFirmware(tool);
  EXPECT_TRUE(failed.answered);
  EXPECT_EQ(failed.bits, std::nullopt);
  EXPECT_EQ(failed.said, "VCHI initialization failed");
  EXPECT_EQ(failed.status, 255);
  EXPECT_EQ(firmwareWords(tool, failed.said, failed.status),
            "the firmware tool " + tool + " said \"VCHI initialization failed\" (status 255)");
  // Without words from the tool the sentence falls back to the missing flags and keeps the status.
  EXPECT_EQ(firmwareWords("vcgencmd", "", 1), "the firmware tool vcgencmd gave no throttling flags (status 1)");
  // For the clock, 0 stands for no answer.
  EXPECT_EQ(askArmFreq(tool), 0);
  std::filesystem::remove_all(dir);
}

// An index after a colon is accepted, as in arm_freq:0=1800, but a colon without one is not.
// Trailing letters, another key and the out-of-range 99999 all give 0.
TEST(Throttle, ArmFreqAnswers) {
  const std::pair<const char*, int> cases[] = {
      {"arm_freq=1400\n", 1400}, {"arm_freq=600", 600}, {"arm_freq:0=1800\n", 1800},
      {"arm_freq=\n", 0},        {"arm_freq=14x\n", 0}, {"arm_freq=0\n", 0},
      {"arm_freq=99999\n", 0},   {"gpu_freq=500\n", 0}, {"arm_freqX=1400\n", 0},
      {"arm_freq:=1400\n", 0},   {"", 0},               {"error=2 error_msg=\"Invalid arguments\"\n", 0},
  };
  for (const auto& [answer, mhz] : cases) EXPECT_EQ(parseArmFreq(answer), mhz) << answer;
}
