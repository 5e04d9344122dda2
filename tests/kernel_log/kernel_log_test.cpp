#include "kernel_log.h"
#include "temp_dir.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using kernel_log::Class;
using kernel_log::KernelLog;
using kernel_log::Record;
using kernel_log::Seen;

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(KERNEL_LOG_FIXTURES) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fixture's records with every timestamp made microseconds.
std::string dated(std::string text, long long microseconds) {
  const std::string mark = "{US}";
  for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), std::to_string(microseconds));
  return text;
}

bool ours(long pid) { return pid >= 1234 && pid <= 1236; }

// Every fixture line of the kernel's real texts falls in its class; a stranger's segfault
// and lines less than an error fall in none.
TEST(KernelClasses, FixtureLines) {
  std::istringstream records(dated(fixture("classes.kmsg"), 5000000));
  std::istringstream expected(fixture("classes.expected"));
  std::map<unsigned long long, std::string> want;
  for (unsigned long long sequence; expected >> sequence;) expected >> want[sequence];
  int checked = 0;
  for (std::string line; std::getline(records, line);) {
    if (line[0] == ' ') continue;
    const std::optional<Record> record = kernel_log::parseRecord(line);
    ASSERT_TRUE(record) << line;
    const std::optional<Class> cls = kernel_log::classify(*record, ours);
    EXPECT_EQ(cls ? kernel_log::className(*cls) : "-", want.at(record->sequence)) << line;
    ++checked;
  }
  EXPECT_EQ(checked, static_cast<int>(want.size()));
}

// A line a user wrote has its own facility: never a class, whatever it says.
TEST(KernelClasses, OtherFacilities) {
  for (const char* line : {"11,5,100,-;mmc0: Timeout waiting for hardware interrupt.", "8,6,100,-;marker",
                           "14,7,100,-;Out of memory: Killed process 1 (init)"}) {
    const std::optional<Record> record = kernel_log::parseRecord(line);
    ASSERT_TRUE(record);
    EXPECT_NE(record->facility, 0);
    EXPECT_FALSE(kernel_log::classify(*record, ours)) << line;
  }
}

// A sample's row counts the counted lines dated after the sample before it and up to its
// own moment, to the tenth of a second; what no class takes is in no row.
TEST(KernelTally, LinesBySample) {
  Seen seen;
  kernel_log::Tally tally(seen);
  const Record storage = *kernel_log::parseRecord("3,1,100,-;mmc0: card never left busy state");
  const Record quiet = *kernel_log::parseRecord("6,2,100,-;usb 1-1: new high-speed USB device number 2");
  const Record users = *kernel_log::parseRecord("11,3,100,-;mmc0: card never left busy state");
  for (double at : {0.0, 0.95, 1.0, 1.05, 2.5, 2.5, 7.0}) tally.add(storage, at, ours);
  tally.add(quiet, 1.5, ours);
  tally.add(users, 1.5, ours);
  EXPECT_EQ(seen.linesIn(-1, 1.0), 4);
  EXPECT_EQ(seen.linesIn(1.0, 2.0), 0);  // 1.05 is in 1.0's tenth
  EXPECT_EQ(seen.linesIn(2.0, 3.0), 2);
  EXPECT_EQ(seen.linesIn(3.0, 6.9), 0);
  EXPECT_EQ(seen.linesIn(-1, 100), 7);
}

TEST(KernelClasses, Names) {
  for (const Class c : kernel_log::kAllClasses) EXPECT_EQ(kernel_log::classNamed(kernel_log::className(c)), c);
  EXPECT_FALSE(kernel_log::classNamed("disk"));
  EXPECT_EQ(kernel_log::faultingProcess("a.out[77]: segfault at 0 ip 1"), 77);
  EXPECT_FALSE(kernel_log::faultingProcess("a.out[]: segfault at 0 ip 1"));
  EXPECT_FALSE(kernel_log::faultingProcess("[77]: segfault at 0"));
}

struct ParseCase {
  const char* name;
  std::string line;
  bool parsed;
  int facility = 0;
  int level = 0;
  std::string text = {};
};

class KmsgParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(KmsgParse, Record) {
  const ParseCase& c = GetParam();
  const std::optional<Record> record = kernel_log::parseRecord(c.line);
  ASSERT_EQ(record.has_value(), c.parsed);
  if (!record) return;
  EXPECT_EQ(record->facility, c.facility);
  EXPECT_EQ(record->level, c.level);
  EXPECT_EQ(record->text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, KmsgParse,
    ::testing::Values(ParseCase{"Plain", "6,339,5140900,-;NET: Registered PF_INET6 protocol family", true, 0, 6,
                                "NET: Registered PF_INET6 protocol family"},
                      ParseCase{"User", "12,340,5140901,-;hello", true, 1, 4, "hello"},
                      ParseCase{"MoreFlags", "3,341,5140902,c,caller=T12;text;with;semicolons", true, 0, 3,
                                "text;with;semicolons"},
                      ParseCase{"Empty", "3,1,1,-;", true, 0, 3, ""},
                      ParseCase{"Nul", std::string("3,1,1,-;a\0b", 11), true, 0, 3, "a\\x00b"},
                      ParseCase{"NotUtf8", "3,1,1,-;bad \xff\xc3( end", true, 0, 3, "bad \\xff\\xc3( end"},
                      ParseCase{"Utf8", "3,1,1,-;Gr\xc3\xbc\xc3\x9f \xe2\x82\xac", true, 0, 3,
                                "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac"},
                      ParseCase{"Overlong", "3,1,1,-;\xc0\xaf \xed\xa0\x80", true, 0, 3,
                                "\\xc0\\xaf \\xed\\xa0\\x80"},
                      ParseCase{"Control", "3,1,1,-;tab\there\x1b[0m", true, 0, 3, "tab\\x09here\\x1b[0m"},
                      ParseCase{"NoSemicolon", "3,1,1,-", false},
                      ParseCase{"NoFields", "mmc0: Timeout waiting for hardware interrupt.", false},
                      ParseCase{"Letters", "x,1,1,-;text", false},
                      ParseCase{"Negative", "3,1,-5,-;text", false},
                      ParseCase{"Huge", "3,1,99999999999999999999999,-;text", false},
                      ParseCase{"Cut", "3,12", false},
                      ParseCase{"Blank", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

class KernelLogTest : public TempDirTest {
 protected:
  // A log file whose session began at start seconds of the monotonic clock.
  Seen readFile(const std::string& content, double start) {
    writeFile("kmsg", content);
    KernelLog log(path("kmsg"), start);
    EXPECT_TRUE(log.readable());
    log.addOwnProcess(1234);
    log.readNow();
    return log.finish();
  }
};

// Records dated before the session's start or after now count as outside it; those
// within are dated from their own timestamps; the continuation lines are no records.
TEST_F(KernelLogTest, DatedFromTheirTimestamps) {
  const double start = KernelLog::monotonicNow() - 30;
  const long long startUs = static_cast<long long>(start * 1e6);
  std::string log = "3,10," + std::to_string(startUs - 2000000) + ",-;mmc0: card never left busy state\n";
  log += "3,11," + std::to_string(startUs + 2500000) + ",-;mmc0: card never left busy state\n SUBSYSTEM=mmc\n";
  log += "3,12," + std::to_string(startUs + 7000000) + ",-;Buffer I/O error on dev mmcblk0p2, logical block 7\n";
  log += "3,13," + std::to_string(startUs + 3600000000LL) + ",-;mmc0: card never left busy state\n";
  log += "11,14," + std::to_string(startUs + 8000000) + ",-;mmc0: card never left busy state\n";
  const Seen seen = readFile(log, start);
  EXPECT_TRUE(seen.read);
  EXPECT_EQ(seen.outside, 2);
  EXPECT_EQ(seen.records, 3);
  EXPECT_EQ(seen.othersRecords, 1);
  ASSERT_EQ(seen.othersLines.size(), 1u);
  EXPECT_EQ(seen.othersLines[0].facility, 1);
  EXPECT_NEAR(seen.othersLines[0].at, 8.0, 0.001);
  const kernel_log::ClassSeen& storage = seen.of(Class::storage);
  EXPECT_EQ(storage.count, 2);
  EXPECT_NEAR(storage.first, 2.5, 0.001);
  EXPECT_NEAR(storage.last, 7.0, 0.001);
  ASSERT_EQ(storage.lines.size(), 2u);
  EXPECT_EQ(storage.lines[0].text, "mmc0: card never left busy state");
  EXPECT_EQ(seen.gapWords(), "");
}

// Lost records are counted from the sequence numbers and said as a gap.
TEST_F(KernelLogTest, OverwrittenRecords) {
  const double start = KernelLog::monotonicNow() - 30;
  const std::string us = std::to_string(static_cast<long long>(start * 1e6) + 1000000);
  const Seen seen = readFile("6,100," + us + ",-;a\n6,101," + us + ",-;b\n6,222," + us + ",-;c\n", start);
  EXPECT_EQ(seen.overwritten, 120);
  EXPECT_EQ(seen.gapWords(), "kernel log: 120 records were overwritten before they could be read");
}

// A line past the kernel's limit is kept cut and the next read whole; one cut at the
// log's end is kept as far as it goes; lines in no format are counted.
TEST_F(KernelLogTest, BadLines) {
  const double start = KernelLog::monotonicNow() - 30;
  const std::string us = std::to_string(static_cast<long long>(start * 1e6) + 1000000);
  std::string log = "3,1," + us + ",-;mmc0: card never left busy state " + std::string(20000, 'x') + "\n";
  log += "garbage without a header\n";
  log += "3,2," + us + ",-;EXT4-fs error (device sda1): bad \xff";
  log += '\0';
  log += " bytes";
  log += '\0';
  log += "\n";
  log += "3,3," + us + ",-;Buffer I/O error on dev sda1, logical bl";
  const Seen seen = readFile(log, start);
  const kernel_log::ClassSeen& storage = seen.of(Class::storage);
  ASSERT_EQ(storage.count, 3);
  EXPECT_TRUE(storage.lines[0].cut);
  EXPECT_LT(storage.lines[0].text.size(), kernel_log::kMostRecordBytes);
  EXPECT_EQ(storage.lines[1].text, "EXT4-fs error (device sda1): bad \\xff\\x00 bytes\\x00");
  EXPECT_FALSE(storage.lines[1].cut);
  EXPECT_EQ(storage.lines[2].text, "Buffer I/O error on dev sda1, logical bl");
  EXPECT_TRUE(storage.lines[2].cut);
  EXPECT_EQ(seen.cut, 2);
  EXPECT_EQ(seen.unreadable, 1);
}

// A flood is counted whole, each class keeping its first lines alone.
TEST_F(KernelLogTest, Flood) {
  const double start = KernelLog::monotonicNow() - 30;
  const long long us = static_cast<long long>(start * 1e6) + 1000000;
  std::string log;
  for (int i = 0; i < 100000; ++i)
    log += "3," + std::to_string(i) + "," + std::to_string(us + i) + ",-;mmc0: Timeout waiting for hardware interrupt.\n";
  const Seen seen = readFile(log, start);
  EXPECT_EQ(seen.of(Class::storage).count, 100000);
  EXPECT_EQ(seen.of(Class::storage).lines.size(), kernel_log::kLinesKept);
  EXPECT_EQ(seen.overwritten, 0);
}

// A FIFO is read by the thread as lines come, its writer gone or not.
TEST_F(KernelLogTest, Fifo) {
  ASSERT_EQ(mkfifo(path("kmsg").c_str(), 0600), 0);
  const double start = KernelLog::monotonicNow();
  KernelLog log(path("kmsg"), start);
  ASSERT_TRUE(log.readable());
  log.start();
  const int writer = open(path("kmsg").c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  const std::string us = std::to_string(static_cast<long long>(KernelLog::monotonicNow() * 1e6));
  const std::string line = "0,1," + us + ",-;watchdog: BUG: soft lockup - CPU#2 stuck for 22s! [x:1]\n";
  ASSERT_EQ(write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  close(writer);
  for (int i = 0; i < 600 && log.snapshot().of(Class::processor).count == 0; ++i) usleep(50000);
  const Seen seen = log.finish();
  EXPECT_EQ(seen.of(Class::processor).count, 1);
  EXPECT_GE(seen.of(Class::processor).first, 0);
}

// Where the log cannot be read, why, in words; nothing else is tried.
TEST_F(KernelLogTest, NotReadable) {
  std::filesystem::create_directory(path("folder"));
  const struct {
    std::string path;
    std::string why;
  } cases[] = {{path("missing"), path("missing") + ": No such file or directory"},
               {path("folder"), path("folder") + ": not a device, file or FIFO"}};
  for (const auto& c : cases) {
    KernelLog log(c.path, 0);
    EXPECT_FALSE(log.readable());
    log.start();
    const Seen seen = log.finish();
    EXPECT_FALSE(seen.read);
    EXPECT_EQ(seen.notRead, c.why);
  }
}

// The kernel's own device: opened at its end, a line written there is read, dated and
// kept as a user's (the kernel makes a written "<3>" facility 1), never counted as the
// kernel's. Root only: a user may not read it where dmesg_restrict is set.
TEST(KernelLogDevice, WrittenLineIsNotTheKernels) {
  const double start = KernelLog::monotonicNow();
  KernelLog log(kernel_log::kKmsgPath, start);
  if (!log.readable()) GTEST_SKIP() << log.snapshot().notRead;
  const int kmsg = open(kernel_log::kKmsgPath, O_WRONLY);
  ASSERT_GE(kmsg, 0);
  const std::string marker = "<3>kernel_log_test marker " + std::to_string(getpid()) +
                             ": mmc0: Timeout waiting for hardware interrupt.\n";
  // Without its newline the kernel keeps the record open for more until the next one.
  ASSERT_EQ(write(kmsg, marker.data(), marker.size()), static_cast<ssize_t>(marker.size()));
  close(kmsg);
  const std::string text = marker.substr(3, marker.size() - 4);
  const auto written = [&] {
    for (const kernel_log::Line& line : log.snapshot().othersLines)
      if (line.text == text) return true;
    return false;
  };
  for (int i = 0; i < 600 && !written(); ++i) {
    log.readNow();
    usleep(10000);
  }
  const Seen seen = log.finish();
  bool found = false;
  for (const kernel_log::Line& line : seen.othersLines)
    if (line.text == text) {
      found = true;
      EXPECT_EQ(line.facility, 1);
      EXPECT_EQ(line.level, 3);
      EXPECT_GE(line.at, 0);
      EXPECT_LT(line.at, 60);
    }
  EXPECT_TRUE(found);
  for (const kernel_log::ClassSeen& c : seen.classes)
    for (const kernel_log::Line& line : c.lines) EXPECT_NE(line.text, text);
}

}  // namespace
