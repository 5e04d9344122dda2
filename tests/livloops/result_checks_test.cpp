// The OK digits, the comparison of checksums as text, and the messages of a reliability
// run, made by a seam that spoils checksums as they are formed.
#include "livloops_fixtures.h"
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

// checkOut as the pass engine calls it in a reliability run, without running a kernel.
class Repetitions : public ::testing::Test {
 protected:
  void SetUp() override {
    livloops_test::measuredPart(0);
    reliability = 1;
    runRel = 1;
  }
  void repetition(int k, int r, double sum) {
    as2.repCount = r;
    as2.checkSums[0][k] = sum;
    checkOut(k);
  }
  ResultsFile file;
};

TEST_F(Repetitions, EqualTextsAreEqualChecksums) {
  const double standard = standardSums[0][3];  // its neighbours show the same text
  repetition(3, 1, std::nextafter(standard, 1e300));
  repetition(3, 2, std::nextafter(standard, 0.0));
  EXPECT_EQ(file.text(), "");
  EXPECT_EQ(nsRes, 0);
  EXPECT_EQ(compareFail, 0);
}

TEST_F(Repetitions, DifferingFirstBecomesTheBaseOfTheLaterOnes) {
  repetition(24, 1, 501.0);
  repetition(24, 2, 501.0);
  repetition(24, 3, 501.0);
  EXPECT_EQ(file.text(),
            " Section 1 Test 24 pass     1 Non-standard result was  5.010000000000000e+02 expected  "
            "5.000000000000000e+02\n");
  EXPECT_EQ(nsRes, 1);
  EXPECT_EQ(compareFail, 0);
}

TEST_F(Repetitions, FiveLinesPerKernelAndOneHeaderPerRun) {
  for (int k : {3, 9}) {
    repetition(k, 1, standardSums[0][k]);
    for (int r = 2; r <= 8; ++r) repetition(k, r, 1.5);
  }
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
