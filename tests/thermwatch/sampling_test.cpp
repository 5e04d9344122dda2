#include "monitor.h"
#include "sampling.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

class ReadNumber : public TempDirTest {};

TEST_F(ReadNumber, FirstNumberOrZero) {
  const std::pair<const char*, long long> cases[] = {
      {"600000\n", 600000}, {"1200000000\n1\n", 1200000000}, {"3000000000\n", 3000000000}, {"", 0}, {"temp\n", 0},
  };
  for (auto [content, value] : cases) {
    writeFile("n.txt", content);
    EXPECT_EQ(thermwatch::readNumber(path("n.txt").c_str()), value) << content;
  }
  EXPECT_EQ(thermwatch::readNumber(path("missing.txt").c_str()), 0);
  // No regular file: no number, and no wait for a writer.
  ASSERT_EQ(mkfifo(path("fifo.txt").c_str(), 0666), 0);
  alarm(60);
  EXPECT_EQ(thermwatch::readNumber(path("fifo.txt").c_str()), 0);
  alarm(0);
}

// The next sample's slot on the fixed schedule: a late one is taken at once and the ones
// after keep their times; one a whole interval later skips to the latest due slot.
TEST(Schedule, LateSamplesPushNoneAfter) {
  struct Case {
    int lastSlot;
    double elapsed;
    int interval;
    int next;
  };
  const Case cases[] = {
      {0, 0.2, 1, 1},   {1, 1.9, 1, 2},   {1, 2.2, 1, 2},   {2, 3.99, 1, 3}, {0, 2.0, 1, 2},
      {0, 5.3, 1, 5},   {3, 4.0, 2, 4},   {3, 9.5, 2, 4},   {3, 10.1, 2, 5}, {0, 1e12, 1, 2000000000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(thermwatch::nextSlot(c.lastSlot, c.elapsed, c.interval), c.next)
        << c.lastSlot << " at " << c.elapsed << " every " << c.interval;
}

// A sample that begins late stands for the slot nearest its time, so the next never comes
// within half an interval of it (a monitor stopped in its wait and continued 3 s later).
TEST(Schedule, LateBeginningStandsForItsOwnTime) {
  struct Case {
    int slot;
    double began;
    int interval;
    int standsFor;
  };
  const Case cases[] = {
      {2, 2.0, 1, 2}, {2, 2.4, 1, 2}, {2, 5.1, 1, 5}, {2, 5.97, 1, 6}, {3, 6.9, 2, 3},
      {3, 13.2, 2, 7}, {5, 1.0, 1, 5}, {0, 1e12, 1, 2000000000},
  };
  for (const Case& c : cases) {
    const int slot = thermwatch::slotBegun(c.slot, c.began, c.interval);
    EXPECT_EQ(slot, c.standsFor) << c.slot << " begun at " << c.began << " every " << c.interval;
    // The next sample's time, with this one's readings quick.
    if (c.began < 1e6) {
      EXPECT_GE(thermwatch::nextSlot(slot, c.began + 0.01, c.interval) * c.interval, c.began + 0.5 * c.interval);
    }
  }
}
