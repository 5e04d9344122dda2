/*
 * Checks the date text, the stopwatch and the reader of the two processor description files. Their
 * results land in shared globals such as timeday, secs and configdata, so a test makes its call
 * first and then inspects those. The parameterised cases write real files in a temporary folder
 * and compare raw bytes, terminators included.
 */
#include "cpuidc.h"
#include "temp_dir.h"

#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

using namespace cpuidc;

TEST(DateText, CalendarFormWithRightAlignedDayAndNewline) {
  // The expected text is in UTC, so the zone is fixed before the conversion; tzset makes the C
  // library take up the new TZ value.
  setenv("TZ", "UTC", 1);
  tzset();
  local_time(std::time_t{1772510706});  // 2026-03-03 04:05:06 UTC
  EXPECT_STREQ(timeday, "Tue Mar  3 04:05:06 2026\n");

  local_time();
  EXPECT_EQ(std::strlen(timeday), 25u);
  EXPECT_EQ(timeday[24], '\n');
}

TEST(Stopwatch, EveryEndTimeMeasuresFromTheSameStart) {
  const timespec pause{0, 200'000'000};
  start_time();
  const double started = startSecs;
  nanosleep(&pause, nullptr);
  end_time();
  const double first = secs;
  // Only a lower bound is checked, since a busy machine can stretch the sleep.
  EXPECT_GE(first, 0.2);
  EXPECT_DOUBLE_EQ(secs, theseSecs - startSecs);
  nanosleep(&pause, nullptr);
  end_time();
  // Two pauses now lie behind the start, so about 0.4 s is due; an end_time that restarted the
  // clock would give about 0.2 and fail here.
  EXPECT_GE(secs, first + 0.2);
  EXPECT_EQ(startSecs, started);
  EXPECT_DOUBLE_EQ(theseSecs, static_cast<double>(tp1.tv_sec) + static_cast<double>(tp1.tv_nsec) / 1e9);
}

namespace {

struct DetailsCase {
  const char* name;
  const char* cpuinfo;  // file content; null: no such file
  const char* version;
  int result;
  std::string row0;  // expected start of each row; rows are preset with '#'
  std::string row1;
};
// Failure messages name the case rather than dumping its bytes.
void PrintTo(const DetailsCase& c, std::ostream* out) { *out << c.name; }

std::string repeated(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

// The long case keeps only a pointer into this string, so it has to outlive the cases.
const std::string kLong = repeated(1500);

class GetDetails : public TempDirTest, public ::testing::WithParamInterface<DetailsCase> {};

}  // namespace

TEST_P(GetDetails, FillsRowsWithRawBytesOrMessages) {
  const DetailsCase& c = GetParam();
  if (c.cpuinfo) writeFile("cpuinfo", c.cpuinfo);
  if (c.version) writeFile("version", c.version);
  // The preset shows what was left alone: "v\n#" means no terminator followed the text, and "####"
  // that the row was not written.
  std::memset(configdata, '#', sizeof configdata);

  EXPECT_EQ(getDetails(path("cpuinfo").c_str(), path("version").c_str()), c.result);
  EXPECT_EQ(std::string(configdata[0], c.row0.size()), c.row0);
  EXPECT_EQ(std::string(configdata[1], c.row1.size()), c.row1);
  EXPECT_EQ(info, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GetDetails,
    ::testing::Values(
        DetailsCase{"BothRead", "processor\t: 0\n", "Linux version 6.1\n", 0,
                    std::string("processor\t: 0\n") + "#", std::string("Linux version 6.1\n") + "#"},
        DetailsCase{"LongCpuinfoCutAt1024WithoutTerminator", kLong.c_str(), "v\n", 0, kLong.substr(0, 1024),
                    "v\n"},
        DetailsCase{"EmptyCpuinfoStillReadsVersion", "", "v\n", 0,
                    std::string(" No data read from /proc/cpuinfo\n\0", 34), "v\n#"},
        DetailsCase{"EmptyVersion", "c\n", "", 0, "c\n#", std::string(" No data read from /proc/version\n\0", 34)},
        DetailsCase{"NoVersionKeepsProcessorText", "c\n", nullptr, 1, "c\n#",
                    std::string(" Cannot open /proc/version\n\0", 28)},
        DetailsCase{"NoCpuinfoStopsThere", nullptr, "v\n", 1, std::string(" Cannot open /proc/cpuinfo\n\0", 28),
                    "####"}),
    [](const auto& info) { return std::string(info.param.name); });
