// The OK digits, the comparison of checksums as text, and the messages of a reliability
// run, made by a seam that spoils checksums as they are formed.
#include "livloops_fixtures.h"
#include "pass_engine.h"
#include "result_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace livloops;
using livloops_test::ResultsFile;

TEST(DigitCount, AgreeingSignificantDigits) {
  struct Case {
    double a, b;
    int digits;
  } const cases[] = {
      {1.0, 1.0, 16},
      {0.0, 0.0, 16},
      {1.0, -1.0, 0},
      {-3.0, 3.0, 0},
      {0.0, 5.0, 0},
      {1.0, 1.0000001, 7},
      {-2.0, -2.000002, 6},
      {2.9071412941672481e-05, 2.9071414304138180e-05, 7},
      {1.0, std::nextafter(1.0, 2.0), 16},  // closer than 16 digits tell apart
      {1.0, std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(digitCount(c.a, c.b), c.digits) << c.a << " " << c.b;
}

TEST(DigitCount, StandardValuesShowTheOkColumnOfASoundBuild) {
  for (int p = 0; p < kParts; ++p)
    for (int k = 1; k <= kKernels; ++k)
      EXPECT_EQ(digitCount(refSums[p][k], standardSums[p][k]), livloops_test::kOkDigits[p][k])
          << "part " << p + 1 << " kernel " << k;
}

// Repetitions of a reliability run through the pass engine, their checksums spoilt by the
// seam as they are formed: the kernels themselves stay as they are.
class Repetitions : public ::testing::Test {
 protected:
  void SetUp() override {
    livloops_test::measuredPart(0, 8);
    reliability = 1;
    runRel = 1;
  }
  void TearDown() override { checksumSeam = nullptr; }
  void run(int k, int reps, ChecksumSeam seam) {
    as2.loopReps[0][k] = reps;
    checksumSeam = seam;
    runKernel(k);
  }
  ResultsFile file;
};

TEST_F(Repetitions, EqualTextsAreEqualChecksums) {
  // The standard value's neighbours show its text.
  run(3, 2, [](int, int, int r, double& sum) {
    sum = std::nextafter(standardSums[0][3], r == 1 ? 1e300 : 0.0);
  });
  EXPECT_EQ(file.text(), "");
  EXPECT_EQ(nsRes, 0);
  EXPECT_EQ(compareFail, 0);
}

TEST_F(Repetitions, DifferingFirstBecomesTheBaseOfTheLaterOnes) {
  run(24, 3, [](int, int, int, double& sum) { sum = 501.0; });
  EXPECT_EQ(file.text(),
            " Section 1 Test 24 pass     1 Non-standard result was  5.010000000000000e+02 expected  "
            "5.000000000000000e+02\n");
  EXPECT_EQ(nsRes, 1);
  EXPECT_EQ(compareFail, 0);
}

TEST_F(Repetitions, FiveLinesPerKernelAndOneHeaderPerRun) {
  // Seven later repetitions of each of two kernels differ from their first.
  for (int k : {3, 9})
    run(k, 8, [](int, int, int r, double& sum) {
      if (r > 1) sum = 1.5;
    });
  std::string expected = " ERRORS - maximum of 5 reported per loop\n";
  for (int k : {3, 9})
    for (int r = 2; r <= 6; ++r) {
      char line[200];
      std::snprintf(line, sizeof line, " Section 1 Test %2d pass %5d Different result was  1.500000000000000e+00 expected %s\n",
                    k, r, sumText(standardSums[0][k]).c_str());
      expected += line;
    }
  EXPECT_EQ(file.text(), expected);
  EXPECT_EQ(compareFail, 14);
  EXPECT_EQ(failCount, 7);
  EXPECT_EQ(nsRes, 0);
}

class EndOfRun : public ::testing::Test {
 protected:
  void SetUp() override {
    livloops_test::measuredPart(0);
    for (int p = 0; p < kParts; ++p)
      for (int k = 1; k <= kKernels; ++k) as2.checkSums[p][k] = standardSums[p][k];
  }
  ResultsFile file;
};

TEST_F(EndOfRun, AllStandardValues) {
  checkOut(25);
  EXPECT_EQ(file.text(), " Numeric results were as expected\n\n");
}

TEST_F(EndOfRun, EveryDifferenceListed) {
  as2.checkSums[1][7] = 634.0;
  as2.checkSums[0][2] = std::nextafter(standardSums[0][2], 0.0);  // the same text
  as2.checkSums[2][24] = 12.0;
  checkOut(25);
  EXPECT_EQ(file.text(),
            " Section 2 Test  7 Non-standard result was  6.340000000000000e+02 expected  6.345586315784155e+02\n"
            " Section 3 Test 24 Non-standard result was  1.200000000000000e+01 expected  1.300000000000000e+01\n"
            "\n Compiler #define or values in linpack might to be changed\n\n");
}

}  // namespace
