// Passes, repetitions, restores, checksums and the result line of the pass engine.
#include "capture_stdout.h"
#include "livloops_fixtures.h"
#include "ratings.h"
#include "result_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace livloops;

struct Seen {
  int part, kernel, repetition;
  double sum;
};
// At namespace level because `record` is a free function and can't reach the fixture's members.
std::vector<Seen> seen;

void record(int p, int k, int r, double& sum) { seen.push_back({p, k, r, sum}); }

class PassEngine : public ::testing::Test {
 protected:
  void SetUp() override { seen.clear(); }
  void TearDown() override { checksumSeam = nullptr; }

  // Kernel k of part p with reps repetitions, every checksum seen; returns the console.
  std::string run(int p, int k, int reps, int calState = 0, int reliable = 0, ChecksumSeam seam = record) {
    // Must come first: it resets the run and clears the seam, which would undo the settings below.
    // A `calState` of 1 shows the result line, 0 or less shows nothing.
    livloops_test::measuredPart(p, reps);
    checksumSeam = seam;
    as2.calState = calState;
    reliability = runRel = reliable;
    CaptureStdout capture;
    runKernel(k);
    return capture.finish();
  }
};

TEST_F(PassEngine, OneChecksumAfterTheLastRepetitionOnly) {
  run(2, 13, 3);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].repetition, 3);
  // Three repetitions end on the checksum of a single one only if the data is restored in between.
  // `oneRepetition` resets the run and detaches the seam, so `seen` stays as it was and the two
  // checks below read the state its run left.
  EXPECT_EQ(seen[0].sum, livloops_test::oneRepetition(2, 13));
  EXPECT_EQ(as2.repCount, 0);
  EXPECT_EQ(as2.passNum, as2.loopPasses);
}

TEST_F(PassEngine, NoRestoreAfterASingleRepetition) {
  run(2, 13, 1);
  // `p0` holds the particles' starting values, so a difference means they are still as the kernel
  // left them.
  EXPECT_NE(std::memcmp(as1.p0, as1.group2.p, sizeof as1.p0), 0);
}

TEST_F(PassEngine, ReliabilityChecksEveryRepetitionAfterARestore) {
  livloops_test::ResultsFile file;
  run(2, 13, 3, 0, 1);
  ASSERT_EQ(seen.size(), 3u);
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(seen[r].repetition, r + 1);
    EXPECT_EQ(sumText(seen[r].sum), sumText(standardSums[2][13]));
  }
  // Restored after the first and second repetitions, not after the last.
  EXPECT_NE(std::memcmp(as1.p0, as1.group2.p, sizeof as1.p0), 0);
  EXPECT_EQ(file.text(), "");
}

TEST_F(PassEngine, NothingShownOutsideTheMeasuredRun) {
  for (int state : {-19, 0}) {
    livloops_test::measuredPart(1, 2);
    as2.calState = state;
    // A marker no digit count would leave in place: it survives only if the result line's work is
    // skipped.
    as2.okDigits[1][5] = -1;
    CaptureStdout capture;
    runKernel(5);
    EXPECT_EQ(capture.finish(), "") << state;
    EXPECT_EQ(as2.okDigits[1][5], -1) << state;
  }
}

TEST_F(PassEngine, ResultLineOfTheMeasuredRun) {
  const std::string console = run(0, 24, 1, 1);
  // 1000 comparisons in each of 5 x 200 passes, one operation each.
  const std::string head = "24   5 x   1  1  1.000000e+06 ";
  const std::string tail = " 1001  5.000000000000000e+02 16\n";
  // 74 columns and the newline. Head (30) and tail (32) leave out the 13 columns of seconds and
  // MFLOPS, which vary from run to run.
  ASSERT_EQ(console.size(), 75u) << console;
  EXPECT_EQ(console.substr(0, head.size()), head);
  EXPECT_EQ(console.substr(console.size() - tail.size()), tail);
  EXPECT_EQ(as2.okDigits[0][24], 16);
  EXPECT_EQ(as2.loopFlops[0][24], 1.0e6);
}

TEST_F(PassEngine, ErrorNoteAfterTheLineOnceADifferenceOccurred) {
  livloops_test::ResultsFile file;
  EXPECT_EQ(run(0, 24, 2, 1, 1).size(), 75u);
  // The sums become 501 and 502. Repetitions are compared with the first, so this counts as one
  // difference, not two.
  const std::string console = run(0, 24, 2, 1, 1, [](int, int, int r, double& sum) { sum += r; });
  EXPECT_EQ(console.substr(75), " ERRORS have occurred - see log file\n");
  EXPECT_EQ(compareFail, 1);
}

TEST_F(PassEngine, NoTimeToRateGivesNoEndlessRate) {
  livloops_test::measuredPart(0);
  // The net time would be negative; it is held at 0, and the rate is then 0 instead of a division
  // by zero.
  as2.passOverhead = 1.0;  // far more than the kernel's own time
  runKernel(3);
  EXPECT_EQ(as2.loopSecs[0][3], 0.0);
  EXPECT_EQ(as2.loopMflops[0][3], 0.0);
  // A rate of 0 would make a plain harmonic mean divide by zero and a logarithm infinite, so all
  // five ratings are checked.
  const Ratings part = partRatings(0);
  for (double value : {part.maximum, part.average, part.geomean, part.harmean, part.minimum}) {
    EXPECT_TRUE(std::isfinite(value));
    EXPECT_GE(value, 0.0);
  }
}

TEST_F(PassEngine, EmptyKernelCountsPassesOnly) {
  livloops_test::measuredPart(0);
  // Set by hand because `endloop` is called directly, without `runKernel` to prepare the count.
  as2.loopPasses = 50;
  as2.calState = -5;
  CaptureStdout capture;
  int calls = 0;
  do {
    endloop(0);
    ++calls;
  } while (as2.passNum < as2.loopPasses);
  EXPECT_EQ(capture.finish(), "");
  EXPECT_EQ(calls, 50);
  EXPECT_EQ(as2.checkSums[0][0], 0.0);
  EXPECT_EQ(as2.loopFlops[0][0], 0.0);
}

}  // namespace
