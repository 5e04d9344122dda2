// The figures a run reports, against values worked out by hand from the written rules:
// a kernel's operations, net seconds and MFLOPS, the five ratings of a part and overall,
// the repetitions calibration chooses, and the overhead per pass. A scripted clock makes
// every pass of kernel k take costs[k] seconds and nothing else take any time.
#include "capture_stdout.h"
#include "cpuidc.h"
#include "kernel_paths.h"
#include "livloops_fixtures.h"
#include "ratings.h"
#include "result_checks.h"
#include "results_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace livloops;

constexpr double kStart = 1000.0;
double now = kStart;
double costs[25];
// A case that outgrows this much scripted time has run away: stop it, rather than leave
// the test to run for hours.
constexpr double kRunaway = 100.0;

double scriptedClock() { return now; }

template <std::size_t K>
void timedPass(int n) {
  plainPasses().passes[K](n);
  now += costs[K];
  if (now - kStart > kRunaway) throw std::runtime_error("calibration ran away");
}

template <std::size_t... K>
constexpr std::array<Pass, 25> timedPasses(std::index_sequence<K...>) {
  return {timedPass<K>...};
}

const std::array<Pass, 25> kTimed = timedPasses(std::make_index_sequence<25>());
const PassTable kTimedTable{"timed", kTimed.data()};

class Figures : public ::testing::Test {
 protected:
  void SetUp() override {
    now = kStart;
    results::resetForTests();
    for (double& cost : costs) cost = 0.0;
    cpuidc::clockReading = scriptedClock;
    passTable = &kTimedTable;
  }
  void TearDown() override {
    cpuidc::clockReading = cpuidc::realClock;
    passTable = nullptr;
    checksumSeam = nullptr;
  }
};

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) all.push_back(line);
  return all;
}

// Each pass 2^-14 s, the overhead 2^-20 s per pass, at the measured run's passes.
// Operations: count x passes x flops per iteration, times the repetitions; seconds:
// repetitions x passes x (2^-14 - 2^-20).
struct KernelCase {
  int part, kernel, reps;
  double flops, secs, mflops;
  const char* shown;  // total operations, seconds and MFLOPS columns of the result line
};

const KernelCase kKernelCases[] = {
    // 1001 x 1400 x 5, three times
    {0, 1, 3, 21021000, 0.25234222412109375, 83.303537777777777, " 2.102100e+07  0.25   83.30"},
    // ((1001 - 5) / 5 + 1) x 3 x 2800 x 2, twice
    {0, 4, 2, 6720000, 0.336456298828125, 19.972876190476189, " 6.720000e+06  0.34   19.97"},
    // 32 x (31 / 2) x 2800 x 2
    {1, 6, 1, 2688000, 0.1682281494140625, 15.978300952380954, " 2.688000e+06  0.17   15.98"},
    // 625 x 20 x 1600 x 2, twice
    {2, 21, 2, 80000000, 0.1922607421875, 416.1015873015873, " 8.000000e+07  0.19  416.10"},
    // (15 - 4) x 73600 x 4, three times
    {2, 2, 3, 9715200, 13.2659912109375, 0.73233879365079357, " 9.715200e+06 13.27    0.73"},
};

TEST_F(Figures, KernelOperationsSecondsAndMflops) {
  for (const KernelCase& c : kKernelCases) {
    now = kStart;
    livloops_test::measuredPart(c.part, c.reps);
    costs[c.kernel] = std::ldexp(1.0, -14);
    as2.passOverhead = std::ldexp(1.0, -20);
    as2.calState = 1;
    CaptureStdout capture;
    runKernel(c.kernel);
    const std::string shown = capture.finish();
    const std::string at = "part " + std::to_string(c.part) + " kernel " + std::to_string(c.kernel);
    EXPECT_EQ(as2.loopFlops[c.part][c.kernel], c.flops) << at;
    EXPECT_EQ(as2.loopSecs[c.part][c.kernel], c.secs) << at;
    EXPECT_NEAR(as2.loopMflops[c.part][c.kernel], c.mflops, c.mflops * 1e-12) << at;
    EXPECT_EQ(shown.substr(16, std::string(c.shown).size()), c.shown) << at << "\n" << shown;
    costs[c.kernel] = 0.0;
  }
}

void setPart(int p, double value) {
  for (int k = 1; k <= kKernels; ++k) as2.loopMflops[p][k] = value;
}

TEST_F(Figures, PartRatings) {
  livloops_test::measuredPart(1);
  // 16 at kernel 1, 1 at kernel 24, 2 between: sum 61, exponents of two 26, inverses 12.0625.
  for (int k = 1; k <= kKernels; ++k) as2.loopSpans[1][k] = spanTable[1][k];
  setPart(1, 2.0);
  as2.loopMflops[1][1] = 16.0;
  as2.loopMflops[1][24] = 1.0;
  const Ratings r = partRatings(1);
  EXPECT_EQ(r.maximum, 16.0);
  EXPECT_NEAR(r.average, 61.0 / 24, 1e-12);
  EXPECT_NEAR(r.geomean, 2.1189261887185906, 1e-12);  // 2^(26/24)
  EXPECT_NEAR(r.harmean, 1.9896373056994818, 1e-12);  // 24 / 12.0625
  EXPECT_EQ(r.minimum, 1.0);
  CaptureStdout capture;
  printRatings(r);
  EXPECT_EQ(capture.finish(),
            "                     Maximum   Rate   16.00 \n"
            "                     Average   Rate    2.54 \n"
            "                     Geometric Mean    2.12 \n"
            "                     Harmonic  Mean    1.99 \n"
            "                     Minimum   Rate    1.00 \n\n"
            "                     Do Span     90\n\n");
}

TEST_F(Figures, OverallRatingsWeighPartTwoTwice) {
  livloops_test::measuredPart(0);
  for (int p = 0; p < kParts; ++p)
    for (int k = 1; k <= kKernels; ++k) as2.loopSpans[p][k] = spanTable[p][k];
  // Parts at 1, 2 and 8 with weights 1, 2, 1 (96 in all): sum 312, exponents of two 120,
  // inverses 51.
  setPart(0, 1.0);
  setPart(1, 2.0);
  setPart(2, 8.0);
  const Ratings r = overallRatings();
  EXPECT_EQ(r.maximum, 8.0);
  EXPECT_NEAR(r.average, 3.25, 1e-12);
  EXPECT_NEAR(r.geomean, 2.378414230005442, 1e-12);  // 2^1.25
  EXPECT_NEAR(r.harmean, 96.0 / 51, 1e-12);
  EXPECT_EQ(r.minimum, 1.0);
  EXPECT_EQ(r.span, 167);
}

TEST_F(Figures, SummaryListsPartOneAndTheOverallRatingsInOrder) {
  livloops_test::ResultsFile file;
  livloops_test::measuredPart(0);
  reliability = 1;
  for (int k = 1; k <= kKernels; ++k) {
    as2.loopMflops[0][k] = k * 1000.3;
    as2.loopMflops[1][k] = as2.loopMflops[2][k] = 1.0;
  }
  CaptureStdout capture;
  writeSummary({1234.56, 234.56, 34.56, 4.56, 0.44, 0});
  capture.finish();
  const std::string text = file.text();
  EXPECT_EQ(text.rfind(" Numeric results were as expected\n\n"
                       " MFLOPS for 24 loops\n"
                       " 1000.3 2000.6 3000.9 4001.2 5001.5 6001.8 7002.1 8002.4 9002.7  10003  11003  12004\n"
                       "  13004  14004  15004  16005  17005  18005  19006  20006  21006  22007  23007  24007\n\n"
                       " Overall Ratings\n"
                       " Maximum Average Geomean Harmean Minimum\n"
                       "  1234.6   234.6    34.6     4.6     0.4\n\n",
                       0),
            0u)
      << text;
}

// Calibration worked through attempt by attempt from the written rule: every kernel's
// seconds are its passes x repetitions x (its pass's cost - the overhead).
struct CalibrationCase {
  const char* name;
  int part;
  double runSecs, overhead, cost;  // cost of every pass but those listed
  std::vector<std::pair<int, double>> other;
  std::vector<std::string> attempts;
  int passMult;
  std::array<int, 24> reps;
};

const CalibrationCase kCalibrations[] = {
    // Kernel 5 is below 1 ms until the third attempt, kernel 12 (half its time overhead)
    // until the fourth; the first attempt is under runSecs / 5, so the multiplier grows
    // fourfold after it.
    {"part1",
     0,
     1.0,
     std::ldexp(1.0, -22),
     std::ldexp(1.0, -14),
     {{5, std::ldexp(1.0, -20)}, {12, std::ldexp(1.0, -21)}},
     {"Loop count          4  0.09 seconds", "Loop count         16  0.37 seconds",
      "Loop count         32  0.73 seconds", "Loop count         64  1.47 seconds"},
     200,
     {12, 2, 10, 6, 700, 28, 21, 9, 3, 3, 8, 1748, 3, 42, 83, 4, 3, 42, 3, 83, 83, 8, 11, 17}},
    {"part3",
     2,
     2.0,
     std::ldexp(1.0, -24),
     std::ldexp(1.0, -16),
     {{3, std::ldexp(1.0, -22)}, {11, std::ldexp(1.0, -22)}},
     {"Loop count         32  0.22 seconds", "Loop count        128  0.91 seconds"},
     1600,
     {3, 2, 189, 3, 3, 4, 5, 10, 4, 4, 152, 2, 3, 11, 83, 6, 4, 42, 3, 12, 83, 11, 12, 4}},
    // A pause while the overhead was timed made it twice the whole of kernel 12's pass:
    // its net time is never above 0, and it goes by a quarter of its whole time instead,
    // so that the calibration ends and the kernel runs about four times runSecs.
    {"disturbed",
     0,
     1.0,
     std::ldexp(1.0, -20),
     std::ldexp(1.0, -14),
     {{12, std::ldexp(1.0, -21)}},
     {"Loop count          4  0.09 seconds", "Loop count         16  0.38 seconds",
      "Loop count         32  0.75 seconds", "Loop count         64  1.51 seconds",
      "Loop count        128  3.02 seconds"},
     200,
     {12, 2, 10, 6, 9, 28, 21, 9, 3, 3, 8, 3496, 3, 42, 84, 4, 3, 42, 3, 84, 84, 8, 11, 17}},
};

TEST_F(Figures, CalibrationChoosesTheRepetitions) {
  for (const CalibrationCase& c : kCalibrations) {
    now = kStart;
    livloops_test::measuredPart(c.part);
    runSecs = c.runSecs;
    as2.passOverhead = c.overhead;
    for (int k = 1; k <= kKernels; ++k) costs[k] = c.cost;
    for (const auto& [k, cost] : c.other) costs[k] = cost;
    CaptureStdout capture;
    calibrate(c.part);
    std::vector<std::string> shown = lines(capture.finish());
    ASSERT_GE(shown.size(), 2u) << c.name;
    EXPECT_EQ(shown[0], "Calibrating part " + std::to_string(c.part + 1) + " of 3") << c.name;
    EXPECT_EQ(std::vector<std::string>(shown.begin() + 2, shown.end()), c.attempts) << c.name;
    EXPECT_EQ(as2.passMult, c.passMult) << c.name;
    for (int k = 1; k <= kKernels; ++k) {
      EXPECT_EQ(as2.loopReps[c.part][k], c.reps[k - 1]) << c.name << " kernel " << k;
      EXPECT_EQ(as2.loopSecs[c.part][k], 0.0) << c.name << " kernel " << k;
    }
  }
}

// The overhead measurement's passes at 2^-20 s each, charged as each timing's empty
// kernel ends: 1000, 10000 and 100000 passes; a 0.3 s pause in the third timing ends
// the growth there, and the two timings after it give the overhead.
TEST_F(Figures, OverheadPerPassPassesOverAPause) {
  static int timings;
  timings = 0;
  livloops_test::measuredPart(0);
  checksumSeam = [](int, int k, int, double&) {
    if (k == 0) now += as2.loopPasses * std::ldexp(1.0, -20) + (++timings == 3 ? 0.3 : 0.0);
  };
  CaptureStdout capture;
  measureOverhead();
  EXPECT_EQ(capture.finish(),
            "Calculating outer loop overhead\n"
            "      1000 times   0.00 seconds\n"
            "     10000 times   0.01 seconds\n"
            "    100000 times   0.40 seconds\n"
            "Overhead for each loop   9.5367e-07 seconds\n\n" +
                std::string(42, '#') + "\n");
  EXPECT_EQ(as2.passOverhead, std::ldexp(1.0, -20));
  EXPECT_EQ(timings, 5);
}

}  // namespace
