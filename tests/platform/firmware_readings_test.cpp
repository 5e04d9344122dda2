/*
 * Plants clock, temperature and sensor files in a temporary folder and checks what standin::answer
 * and standin::armClockHz make of them. A test writes readings with put, files() names the
 * folder's parts as the sources to read, and ask runs one query and reads the printed text back
 * from a file. Cases in a loop share that folder and the sysfs member, so each clears or
 * overwrites what the last one left. Refused and missing readings are checked by exit status and
 * wording, like the good ones.
 */
#include "firmware_readings.h"
#include "sysfs_fixture.h"
#include "temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

class StandinTest : public TempDirTest {
 protected:
  // A machine without hwmon sensors unless a test gives it a fixture tree.
  std::string sysfs = path("sysfs");
  // Built anew at each call, so a test that assigns sysfs changes what the next query sees.
  standin::KernelFiles files() const { return {path("cpufreq"), path("cpuinfo"), path("thermal"), sysfs}; }

  void put(const std::string& name, const std::string& content) const {
    std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
    writeFile(name, content);
  }

  // Runs one query and returns {exit status, printed text}.
  std::pair<int, std::string> ask(std::initializer_list<const char*> words) const {
    std::vector<const char*> argv{"vcgencmd"};
    argv.insert(argv.end(), words);
    // Mode w empties the file, so a second ask in the same test can't see the first one's text.
    // The fclose below must come before readFile, since it flushes what answer printed.
    FILE* out = std::fopen(path("answer.txt").c_str(), "w");
    const int status = standin::answer(static_cast<int>(argv.size()), argv.data(), out, files());
    std::fclose(out);
    return {status, readFile("answer.txt")};
  }
};

// The longest run of decimal digits: the monitor takes a run of 6 to 10 for the clock.
std::size_t longestDigitRun(const std::string& text) {
  // run grows over digits and falls to 0 at anything else: frequency(48)=1200000000 gives 10,
  // temp=47.2'C gives 2. The cast keeps negative char values from isdigit, which doesn't accept
  // them.
  std::size_t longest = 0, run = 0;
  for (char c : text) {
    run = std::isdigit(static_cast<unsigned char>(c)) ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

}  // namespace

TEST_F(StandinTest, ClockComesFromCpufreqBeforeCpuinfo) {
  struct Case {
    const char* name;
    const char* scaling;  // kHz, null: absent
    const char* measured;
    const char* cpuinfo;
    std::optional<long long> hz;
  };
  // cpufreq figures are in kHz and cpuinfo's in MHz: 600000 becomes 600,000,000 Hz and 2445.404
  // becomes 2,445,404,000 Hz. The absurd kHz figure is the largest signed 64-bit value, which
  // would overflow when multiplied by 1000.
  const Case cases[] = {
      {"scaling", "600000\n", nullptr, "cpu MHz\t\t: 2445.404\n", 600'000'000},
      {"measured first", "600000\n", "1200000\n", nullptr, 1'200'000'000},
      {"cpuinfo MHz", nullptr, nullptr, "processor\t: 0\ncpu MHz\t\t: 2445.404\n", 2'445'404'000},
      {"nothing", nullptr, nullptr, "processor\t: 0\nBogoMIPS\t: 38.40\n", std::nullopt},
      // What no clock can be is passed over for the next source.
      {"absurd kHz", "9223372036854775807\n", nullptr, "cpu MHz\t\t: 2445.404\n", 2'445'404'000},
      {"absurd MHz", nullptr, nullptr, "cpu MHz\t\t: 1e300\n", std::nullopt},
  };
  for (const Case& c : cases) {
    // A file left from the case before could win over the source under test, so each case starts
    // with none.
    std::filesystem::remove_all(path("cpufreq"));
    std::filesystem::remove_all(path("cpuinfo"));
    if (c.scaling) put("cpufreq/scaling_cur_freq", c.scaling);
    if (c.measured) put("cpufreq/cpuinfo_cur_freq", c.measured);
    if (c.cpuinfo) put("cpuinfo", c.cpuinfo);
    EXPECT_EQ(standin::armClockHz(files()), c.hz) << c.name;
  }
}

TEST_F(StandinTest, AnswersInTheFirmwareToolsShape) {
  put("cpufreq/scaling_cur_freq", "1200000\n");
  // Zone 1 is written first and is warmer, so an answer of 47.2 shows that zone 0 wins by its
  // number and not by order of creation.
  put("thermal/thermal_zone1/temp", "60000\n");
  put("thermal/thermal_zone0/temp", "47213\n");
  EXPECT_EQ(ask({"measure_clock", "arm"}), std::pair(0, std::string("frequency(48)=1200000000\n")));
  EXPECT_EQ(ask({"measure_temp"}), std::pair(0, std::string("temp=47.2'C\n")));
}

TEST_F(StandinTest, ZoneWithoutASensorIsPassedOver) {
  // These are -273.15 degrees, which is absolute zero, and nine million degrees, a figure too
  // large for 32 bits; both zones are skipped and the third is read.
  put("thermal/thermal_zone0/temp", "-273150\n");
  put("thermal/thermal_zone1/temp", "9000000000\n");
  put("thermal/thermal_zone2/temp", "51000\n");
  EXPECT_EQ(ask({"measure_temp"}), std::pair(0, std::string("temp=51.0'C\n")));
}

TEST_F(StandinTest, MissingValuesStillGiveOneLineAndFail) {
  put("cpuinfo", "processor\t: 0\n");
  for (auto query : {std::vector<const char*>{"measure_clock", "arm"}, {"measure_temp"}, {"get_mem", "arm"},
                     {"pmic_read_adc"}, {"pmic_read_adc", "EXT5V_V"}, {"measure_volts", "core"}, {"--which", "measure_temp"}}) {
    std::vector<const char*> argv{"vcgencmd"};
    argv.insert(argv.end(), query.begin(), query.end());
    FILE* out = std::fopen(path("answer.txt").c_str(), "w");
    const int status = standin::answer(static_cast<int>(argv.size()), argv.data(), out, files());
    std::fclose(out);
    const std::string text = readFile("answer.txt");
    EXPECT_NE(status, 0) << query[0];
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_GT(text.size(), 1u);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_LT(longestDigitRun(text), 6u) << text;
  }
}

TEST_F(StandinTest, TemperatureFromTheCpusOwnSensorBeforeAZone) {
  struct Case {
    const char* board;  // a fixture tree, or null for none
    const char* temp;
    const char* source;
  };
  const Case cases[] = {
      // Their first thermal zone, an ACPI one, reads a constant 16.8.
      {"pc-amd", "temp=45.9'C\n", "measure_temp: k10temp Tctl\n"},
      {"pc-intel", "temp=52.0'C\n", "measure_temp: coretemp Package id 0\n"},
      {"pi5", "temp=51.4'C\n", "measure_temp: cpu_thermal\n"},
      {nullptr, "temp=16.8'C\n", "measure_temp: thermal_zone0\n"},
  };
  for (const Case& c : cases) {
    put("thermal/thermal_zone0/temp", "16800\n");
    // The zone file is there for every board, so only a preferred sensor keeps 16.8 out of the
    // answer. The null case points sysfs back at a folder without sensors, which leaves the zone
    // as the source.
    sysfs = c.board ? sysfsFixture(c.board) : path("sysfs");
    EXPECT_EQ(ask({"measure_temp"}), std::pair(0, std::string(c.temp))) << (c.board ? c.board : "none");
    EXPECT_EQ(ask({"--which", "measure_temp"}), std::pair(0, std::string(c.source))) << (c.board ? c.board : "none");
  }
}

TEST_F(StandinTest, PowerAndVoltageQueriesRefusedAsOnABoardWithoutThem) {
  sysfs = sysfsFixture("pc-amd");
  for (auto query : {std::vector<const char*>{"pmic_read_adc"}, {"pmic_read_adc", "EXT5V_V"}, {"measure_volts", "core"}}) {
    std::vector<const char*> argv{"vcgencmd"};
    argv.insert(argv.end(), query.begin(), query.end());
    FILE* out = std::fopen(path("answer.txt").c_str(), "w");
    const int status = standin::answer(static_cast<int>(argv.size()), argv.data(), out, files());
    std::fclose(out);
    EXPECT_EQ(status, 2) << query[0];
    EXPECT_EQ(readFile("answer.txt"), "error=2 error_msg=\"Command not registered\"\n") << query[0];
  }
}

TEST_F(StandinTest, OnlyRegularFilesAreReadAndNothingWaitsOnOne) {
  // What may sit in a reading's place; the FIFO with a writer holds a sound value, so it
  // is refused for what it is, not for what it holds.
  const struct {
    const char* name;
    std::function<void(const std::string&, const char* value)> plant;
  } cases[] = {
      {"FIFO without a writer", [](const std::string& at, const char*) { ASSERT_EQ(mkfifo(at.c_str(), 0666), 0); }},
      {"FIFO holding a value",
       [](const std::string& at, const char* value) {
         ASSERT_EQ(mkfifo(at.c_str(), 0666), 0);
         // On Linux O_RDWR opens a FIFO at once, where O_WRONLY would wait for a reader; the open
         // descriptor also keeps the written bytes in the FIFO.
         const int fd = open(at.c_str(), O_RDWR);  // left open: the writer stays
         ASSERT_GE(fd, 0);
         ASSERT_GT(write(fd, value, std::strlen(value)), 0);
       }},
      {"folder", [](const std::string& at, const char*) { std::filesystem::create_directories(at); }},
      {"device node",
       [](const std::string& at, const char*) {
         // A device node needs root; without, a folder stands in.
         if (mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0) std::filesystem::create_directories(at);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // cpuinfo may be a FIFO or a folder from the case before, and mkfifo fails on a name that
    // exists, so all three go first.
    for (const char* folder : {"cpufreq", "thermal", "cpuinfo"}) std::filesystem::remove_all(path(folder));
    std::filesystem::create_directories(path("cpufreq"));
    std::filesystem::create_directories(path("thermal/thermal_zone0"));
    // The same kind of node stands at every source, so no fallback can hide how one is treated;
    // reading the value would print 1200000000 instead of unknown.
    c.plant(path("cpufreq/scaling_cur_freq"), "1200000\n");
    c.plant(path("cpufreq/cpuinfo_cur_freq"), "1200000\n");
    c.plant(path("thermal/thermal_zone0/temp"), "47213\n");
    c.plant(path("cpuinfo"), "cpu MHz\t\t: 1200.000\n");
    alarm(60);  // a wait on a FIFO ends the tests rather than holding them
    EXPECT_EQ(ask({"measure_clock", "arm"}),
              std::pair(1, std::string("frequency(48)=unknown: no cpufreq or /proc/cpuinfo clock\n")));
    EXPECT_EQ(ask({"measure_temp"}), std::pair(1, std::string("temp=unknown: no thermal zone\n")));
    EXPECT_EQ(ask({"--which", "measure_temp"}), std::pair(1, std::string("measure_temp: none\n")));
    // The pending alarm belongs to the whole process, so it is cancelled before it could end a
    // later test.
    alarm(0);
  }
}
