/*
 * Runs the fan, CPU temperature and package power readers on sysfs trees and compares the names
 * and figures they give. Tests that change nothing read a fixture where it lies; the others copy
 * it into the test's folder and rewrite single files there. A reader takes the tree's root when
 * built and is read afterwards, at times again after a file has changed. Package power needs two
 * reads with their times, since a figure is the energy counted between them.
 */
#include "cpu_temperature.h"
#include "fan_speeds.h"
#include "package_power.h"
#include "sysfs_fixture.h"
#include "temp_dir.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sensors {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in Reading's own
// namespace.
void PrintTo(const Reading& reading, std::ostream* out) { *out << reading.name << " = " << reading.value; }
}  // namespace sensors

namespace {

namespace fs = std::filesystem;
using sensors::CpuTemperature;
using sensors::FanSpeeds;
using sensors::PackagePower;
using sensors::Reading;

class ReadersTest : public TempDirTest {
 protected:
  std::string board(const std::string& name) { return copySysfsFixture(name, path(name)); }
};

// What a sensor's file can hold or be besides a reading; each makes that sensor "not
// available", the readers going on with the rest.
struct Hostile {
  const char* name;
  std::string content;  // written in the file's place, unless make is set
  void (*make)(const std::string& path) = nullptr;
};

// The writers' ends of what a case leaves holding a sound figure, closed after the case.
std::vector<int> gHeldOpen;

// A FIFO or a terminal in a sensor's place, holding a figure a file could hold: refused
// for what it is, not for what it reads.
void fifoHolding(const std::string& path) {
  fs::remove(path);
  mkfifo(path.c_str(), 0644);
  // Opened for both reading and writing because a write-only non-blocking open fails on a FIFO
  // that has no reader. The descriptor stays open on purpose: the five bytes are lost once the
  // last end is closed.
  const int writer = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0) << path;
  ASSERT_EQ(write(writer, "1180\n", 5), 5);
  gHeldOpen.push_back(writer);
}

// The sensor's path becomes a link to the slave end of a pseudo-terminal. What is written to the
// master arrives there as typed input, and the line break completes the line for a reader.
void terminalHolding(const std::string& path) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  fs::remove(path);
  fs::create_symlink(ptsname(master), path);
  ASSERT_EQ(write(master, "1180\n", 5), 5);
  // Closing the master would hang up the slave, and the figure could no longer be read from it.
  gHeldOpen.push_back(master);
}

void closeHeld() {
  for (const int fd : gHeldOpen) close(fd);
  gHeldOpen.clear();
}
// The NUL entry needs its explicit length of 6, as a plain C string would end at the NUL, and its
// literal is split because \0 followed by 0 would read as one octal escape. Forty nines overflow a
// 64-bit integer, while 999999999999 fits one and is refused for its size.
const Hostile kHostile[] = {
    {"NUL byte", std::string("118\0" "0\n", 6)},
    {"junk", "fast\n"},
    {"nan", "nan\n"},
    {"unit after", "1180 rpm\n"},
    {"empty", ""},
    {"absurd", "999999999999\n"},
    {"too long for a number", std::string(40, '9') + "\n"},
    {"missing", "", [](const std::string& p) { fs::remove(p); }},
    {"folder", "", [](const std::string& p) { fs::remove(p), fs::create_directory(p); }},
    {"FIFO", "", [](const std::string& p) { fs::remove(p), mkfifo(p.c_str(), 0644); }},
    {"device node", "", [](const std::string& p) { fs::remove(p), fs::create_symlink("/dev/zero", p); }},
    {"FIFO holding a figure", "", fifoHolding},
    {"terminal holding a figure", "", terminalHolding},
    {"link loop", "", [](const std::string& p) { fs::remove(p), fs::create_symlink(fs::path(p).filename(), p); }},
    {"page of digits", std::string(5000, '1')},
};

void spoil(const std::string& path, const Hostile& how) {
  // The function is asked for, not the content, because an empty content is a case of its own.
  if (how.make) {
    how.make(path);
  } else {
    rewrite(path, how.content);
  }
}

}  // namespace

TEST_F(ReadersTest, FansOfEachBoard) {
  struct Case {
    const char* board;
    std::vector<Reading> fans;
  };
  // A fan is named by its driver and its label, or by fan and number where no label serves. Order
  // counts too, as whole lists are compared.
  const Case cases[] = {
      {"pc-amd", {{"nct6798 fan1", 1180}, {"nct6798 CHA_FAN1", 742}}},
      {"pc-intel", {}},
      // Its fan's device sits elsewhere in devices/, linked from class/hwmon.
      {"pi5", {{"pwmfan fan1", 3010}}},
  };
  for (const Case& c : cases) {
    const FanSpeeds fans(sysfsFixture(c.board));
    EXPECT_EQ(fans.available(), !c.fans.empty()) << c.board;
    EXPECT_EQ(fans.read(), c.fans) << c.board;
  }
  EXPECT_FALSE(FanSpeeds(path("no-such-root")).available());
}

TEST_F(ReadersTest, FanReadingsFollowTheFiles) {
  const std::string root = board("pc-amd");
  const std::string fan1 = root + "/class/hwmon/hwmon2/fan1_input";
  // Built before the first rewrite, so each figure below must come from the file at the time of
  // the read and not from construction.
  const FanSpeeds fans(root);
  rewrite(fan1, "2400\n");
  EXPECT_EQ(fans.read(), (std::vector<Reading>{{"nct6798 fan1", 2400}, {"nct6798 CHA_FAN1", 742}}));
  // A fan whose file turns bad is left out of that reading only.
  rewrite(fan1, "junk\n");
  EXPECT_EQ(fans.read(), (std::vector<Reading>{{"nct6798 CHA_FAN1", 742}}));
  // A standing fan is a reading of 0, not a missing one.
  rewrite(fan1, "0\n");
  EXPECT_EQ(fans.read(), (std::vector<Reading>{{"nct6798 fan1", 0}, {"nct6798 CHA_FAN1", 742}}));
}

TEST_F(ReadersTest, LabelThatIsNoPlainTextGivesTheFallback) {
  // In turn: a terminal escape sequence, a tab, a NUL, a letter outside ASCII, a broken UTF-8
  // sequence, a delete character, an empty label and one of 65 characters.
  const std::string cases[] = {
      "CHA\x1b[2J\n", "CHA\tFAN\n", std::string("CHA\0", 4) + "FAN\n", "CH\xc3\x84_FAN\n", "CH\xc4\n",
      "CHA\x7f\n", "\n", std::string(65, 'C') + "\n",
  };
  for (const std::string& label : cases) {
    // The folder is numbered by the label's place in the array, 0 to 7. This needs label to be a
    // reference into cases; the address of a copy would give a meaningless difference.
    const std::string root = path("label " + std::to_string(&label - cases));
    copySysfsFixture("pc-amd", root);
    rewrite(root + "/class/hwmon/hwmon2/fan2_label", label);
    EXPECT_EQ(FanSpeeds(root).names(), (std::vector<std::string>{"nct6798 fan1", "nct6798 fan2"})) << label;
  }
}

TEST_F(ReadersTest, TwoDevicesOfOneDriverAreToldApart) {
  const std::string root = board("pc-amd");
  fs::copy(root + "/class/hwmon/hwmon2", root + "/class/hwmon/hwmon10", fs::copy_options::recursive);
  // hwmon2 keeps the plain names and hwmon10 gets its folder added. The order is by number: sorted
  // as text, hwmon10 would come first.
  EXPECT_EQ(FanSpeeds(root).names(), (std::vector<std::string>{"nct6798 fan1", "nct6798 CHA_FAN1",
                                                                "nct6798 fan1 (hwmon10)", "nct6798 CHA_FAN1 (hwmon10)"}));
}

// A label that reads like the name another fan is given ("a (hwmon1)"), and one label
// twice on one device: every fan a name of its own, and its own reading under it.
TEST_F(ReadersTest, EveryFanANameOfItsOwn) {
  const FanSpeeds fans(sysfsFixture("same-fan-names"));
  // The first fan's own label is "a (hwmon1)", so that name is gone when the third fan finds plain
  // "a" taken by the second. The folder alone does not tell it apart, and its number is added as
  // well.
  EXPECT_EQ(fans.read(), (std::vector<Reading>{
                             {"pwmfan a (hwmon1)", 1000}, {"pwmfan a", 2000}, {"pwmfan a (hwmon1 fan2)", 3000}}));
  // Even the folder and the fan's number taken, by a label of its own device: a count.
  const std::string root = board("same-fan-names");
  const std::string device = root + "/class/hwmon/hwmon1/";
  rewrite(device + "fan1_label", "a (hwmon1 fan3)\n");
  rewrite(device + "fan3_input", "4000\n");
  rewrite(device + "fan3_label", "a\n");
  // For fan3 the name "a" is held by fan2, "a (hwmon1)" by the fan reading 1000 and "a (hwmon1
  // fan3)" by fan1's new label, so a count of 2 is added.
  EXPECT_EQ(FanSpeeds(root).read(), (std::vector<Reading>{{"pwmfan a (hwmon1)", 1000},
                                                          {"pwmfan a (hwmon1 fan3)", 2000},
                                                          {"pwmfan a", 3000},
                                                          {"pwmfan a (hwmon1 fan3 2)", 4000}}));
}

TEST_F(ReadersTest, CpuSensorOfEachBoard) {
  struct Case {
    const char* board;
    const char* name;
    double celsius;
  };
  // The first hwmon device (an ACPI zone's copy, reading a constant) is passed over.
  const Case cases[] = {
      {"pc-amd", "k10temp Tctl", 45.875},
      {"pc-intel", "coretemp Package id 0", 52.0},
      {"pi5", "cpu_thermal", 51.35},
  };
  for (const Case& c : cases) {
    const CpuTemperature cpu(sysfsFixture(c.board));
    EXPECT_EQ(cpu.name(), c.name) << c.board;
    EXPECT_EQ(cpu.read(), (Reading{c.name, c.celsius})) << c.board;
  }
}

TEST_F(ReadersTest, TemperatureBelowFreezingIsAReading) {
  const std::string root = board("pc-amd");
  // Built while the fixture's figure stood, so the read has to fetch the new one: -5000
  // thousandths are -5 degrees.
  const CpuTemperature cpu(root);
  rewrite(root + "/class/hwmon/hwmon1/temp1_input", "-5000\n");
  EXPECT_EQ(cpu.read(), (Reading{"k10temp Tctl", -5.0}));
  // Chosen on such a reading too.
  EXPECT_EQ(CpuTemperature(root).name(), "k10temp Tctl");
}

TEST_F(ReadersTest, CpuSensorChosenByLabelAndDriver) {
  struct Case {
    const char* name;
    void (*change)(const std::string& hwmon);
    const char* chosen;  // empty: none
  };
  const Case cases[] = {
      {"label decides, not the input's number",
       [](const std::string& h) {
         // Tctl moves from input 1 to input 3, so choosing by number would put Tccd1 in the name.
         rewrite(h + "/hwmon1/temp1_label", "Tccd1\n");
         rewrite(h + "/hwmon1/temp3_label", "Tctl\n");
       },
       "k10temp Tctl"},
      {"no Tctl label",
       [](const std::string& h) { fs::remove(h + "/hwmon1/temp1_label"); }, ""},
      {"Tctl unsound, no other CPU sensor",
       [](const std::string& h) { rewrite(h + "/hwmon1/temp1_input", "-300000\n"); }, ""},
      {"k10temp before coretemp",
       [](const std::string& h) {
         fs::create_directories(h + "/hwmon5");
         rewrite(h + "/hwmon5/name", "coretemp\n");
         rewrite(h + "/hwmon5/temp1_label", "Package id 0\n");
         rewrite(h + "/hwmon5/temp1_input", "60000\n");
       },
       "k10temp Tctl"},
      {"a second device of the driver when the first fails",
       [](const std::string& h) {
         // The figure is spoilt before the copy, then put right in hwmon7 alone. Both devices give
         // the same name; what is shown is that the search goes past the first.
         rewrite(h + "/hwmon1/temp1_input", "junk\n");
         fs::copy(h + "/hwmon1", h + "/hwmon7", fs::copy_options::recursive);
         rewrite(h + "/hwmon7/temp1_input", "47000\n");
       },
       "k10temp Tctl"},
      {"cpu_thermal with more than one input",
       [](const std::string& h) {
         rewrite(h + "/hwmon1/name", "cpu_thermal\n");
       },
       ""},
      {"cpu_thermal with its only input",
       [](const std::string& h) {
         // hwmon1 needs another name too, or its k10temp sensor would still be there to choose.
         rewrite(h + "/hwmon2/name", "cpu_thermal\n");
         rewrite(h + "/hwmon1/name", "other\n");
       },
       "cpu_thermal"},
  };
  for (const Case& c : cases) {
    const std::string root = path(c.name);
    copySysfsFixture("pc-amd", root);
    c.change(root + "/class/hwmon");
    const CpuTemperature cpu(root);
    EXPECT_EQ(cpu.name(), c.chosen) << c.name;
    EXPECT_EQ(cpu.available(), *c.chosen != '\0') << c.name;
  }
}

TEST_F(ReadersTest, HostileFilesAreNotAvailable) {
  for (const Hostile& how : kHostile) {
    const std::string root = path(std::string("spoilt ") + how.name);
    copySysfsFixture("pc-amd", root);
    spoil(root + "/class/hwmon/hwmon2/fan1_input", how);
    spoil(root + "/class/hwmon/hwmon1/temp1_input", how);
    spoil(root + "/class/powercap/intel-rapl:0/energy_uj", how);
    // The second fan of the same device must survive its neighbour's spoilt file. Building the
    // reader must not wait either: a plain blocking open of a FIFO without a writer would hang the
    // tests.
    EXPECT_EQ(FanSpeeds(root).names(), std::vector<std::string>{"nct6798 CHA_FAN1"}) << how.name;
    EXPECT_FALSE(CpuTemperature(root).available()) << how.name;
    PackagePower power(root);
    EXPECT_FALSE(power.available()) << how.name;
    EXPECT_EQ(power.read(1), std::nullopt) << how.name;
    // A first read gives nothing on a sound counter too, so it is the second that shows the
    // counter refused.
    EXPECT_EQ(power.read(2), std::nullopt) << how.name;
    closeHeld();
  }
}

TEST_F(ReadersTest, HostileFoldersAreNotAvailable) {
  const std::string root = board("pc-amd");
  // A device folder that links to itself, and a name that is no text.
  fs::create_symlink("hwmon9", root + "/class/hwmon/hwmon9");
  // Nine bytes with the NUL counted, split so that the 6 does not join the octal escape. The
  // device loses its driver name, and its fans go by the folder's.
  rewrite(root + "/class/hwmon/hwmon2/name", std::string("nct\0" "6798\n", 9));
  EXPECT_EQ(FanSpeeds(root).names(), (std::vector<std::string>{"hwmon2 fan1", "hwmon2 CHA_FAN1"}));
  EXPECT_EQ(CpuTemperature(root).name(), "k10temp Tctl");

  // The whole hwmon class a loop.
  fs::remove_all(root + "/class/hwmon");
  fs::create_symlink("hwmon", root + "/class/hwmon");
  EXPECT_FALSE(FanSpeeds(root).available());
  EXPECT_FALSE(CpuTemperature(root).available());
}

TEST_F(ReadersTest, PackagePowerOverTheInterval) {
  const std::string root = board("pc-intel");
  const std::string counter = root + "/class/powercap/intel-rapl:0/energy_uj";
  PackagePower power(root);
  EXPECT_TRUE(power.available());
  // The first read has nothing to measure from and sets the base: 8123456789 uJ at 10 s.
  EXPECT_EQ(power.read(10.0), std::nullopt);
  rewrite(counter, "8148456789\n");  // 25 J in 2 s
  EXPECT_EQ(power.read(12.0), (Reading{"RAPL package", 12.5}));
  rewrite(counter, "8149456789\n");  // 1 J in 0.5 s
  EXPECT_EQ(power.read(12.5), (Reading{"RAPL package", 2.0}));
  EXPECT_FALSE(PackagePower(sysfsFixture("pi5")).available());
}

TEST_F(ReadersTest, PackagePowerAcrossAWrap) {
  // The fixture's counter stands 1328850 uJ short of its range.
  const std::string root = board("pc-amd");
  const std::string counter = root + "/class/powercap/intel-rapl:0/energy_uj";
  PackagePower power(root);
  EXPECT_EQ(power.read(100), std::nullopt);
  rewrite(counter, "18671150\n");
  // The count has wrapped: 1328850 uJ up to the range and 18671150 after it make 20000000 uJ, 20 J
  // in 2 s.
  EXPECT_EQ(power.read(102), (Reading{"RAPL package", 10.0}));
  rewrite(counter, "38671150\n");
  EXPECT_EQ(power.read(104), (Reading{"RAPL package", 10.0}));
}

TEST_F(ReadersTest, PackagePowerWithoutASoundFigure) {
  struct Case {
    const char* name;
    const char* range;  // max_energy_range_uj; null: missing
    const char* second;
    double at;
  };
  // A falling count cannot be measured without a range, and 262143328851 is one above its range.
  // The two time cases have an interval of 0 and of -1 s. The last is 20 J in 0.001 s, which is
  // 20000 W.
  const Case cases[] = {
      {"wrap without a range", nullptr, "18671150\n", 102},
      {"count beyond the range", "262143328850\n", "262143328851\n", 102},
      {"time not moving on", "262143328850\n", "262142000001\n", 100},
      {"time going back", "262143328850\n", "262142000001\n", 99},
      {"more than any package draws", "262143328850\n", "18671150\n", 100.001},
  };
  for (const Case& c : cases) {
    const std::string root = path(c.name);
    copySysfsFixture("pc-amd", root);
    const std::string zone = root + "/class/powercap/intel-rapl:0";
    if (c.range) {
      rewrite(zone + "/max_energy_range_uj", c.range);
    } else {
      fs::remove(zone + "/max_energy_range_uj");
    }
    PackagePower power(root);
    EXPECT_EQ(power.read(100), std::nullopt) << c.name;
    rewrite(zone + "/energy_uj", c.second);
    EXPECT_EQ(power.read(c.at), std::nullopt) << c.name;
    // The next reading counts from a sound one again.
    rewrite(zone + "/energy_uj", "1000000\n");
    // Read for its effect alone: it sets the base of 1000000 uJ at 200 s.
    power.read(200);
    rewrite(zone + "/energy_uj", "3000000\n");
    EXPECT_EQ(power.read(201), (Reading{"RAPL package", 2.0})) << c.name;
  }
}
