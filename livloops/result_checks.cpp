/*
 * Judges checksums in two ways: as a number of agreeing digits for the console, and as text that
 * must match exactly. In a reliability run the text is compared after every repetition, otherwise
 * for all kernels in one go. Differences go to outfile, which must be open by then.
 */
#include "result_checks.h"

#include "results_file.h"
#include "run_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace livloops {

double sumscomp[kParts][25];

int digitCount(double a, double b) {
  if (a * b < 0.0) return 0;
  // Equal values must leave here, as the logarithm of 0 below would be infinite and end as 0
  // digits.
  if (a == b) return 16;
  const double lo = std::min(std::fabs(a), std::fabs(b));
  const double hi = std::max(std::fabs(a), std::fabs(b));
  // The added half rounds to the nearest digit once the cast cuts: 1000 against 1001 gives about
  // 3.0 + 0.5, so 3.
  const double digits = std::fabs(std::log10(std::fabs(1.0 - lo / hi))) + 0.5;
  // A checksum that is not a number agrees in nothing.
  if (!std::isfinite(digits)) return 0;
  return static_cast<int>(std::min(digits, 16.0));
}

std::string sumText(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%22.15e", value);
  return text;
}

void check(int k) { as2.okDigits[as2.part][k] = digitCount(as2.expectSum, as2.checkSums[as2.part][k]); }

namespace {

void compareRepetition(int k) {
  const int p = as2.part;
  const int r = as2.repCount;
  const std::string sum = sumText(as2.checkSums[p][k]);
  if (r == 1) {
    failCount = 0;
    sumscomp[p][k] = standardSums[p][k];
    const std::string expected = sumText(sumscomp[p][k]);
    if (sum != expected) {
      nsRes = 1;
      std::fprintf(outfile, " Section %d Test %2d pass %5ld Non-standard result was %s expected %s\n", p + 1, k,
                   static_cast<long>(r), sum.c_str(), expected.c_str());
      results::flush(outfile);
      // Later repetitions are now held against this run's own first result, so a constant offset
      // from the standard value is reported once and not on each repetition.
      sumscomp[p][k] = as2.checkSums[p][k];
    }
    return;
  }
  const std::string expected = sumText(sumscomp[p][k]);
  if (sum == expected) return;
  compareFail += 1;
  failCount += 1;
  if (compareFail == 1) std::fprintf(outfile, " ERRORS - maximum of 5 reported per loop\n");
  // Only the printing stops at 5: eight differing repetitions write five lines but still add 8 to
  // compareFail.
  if (failCount <= 5)
    std::fprintf(outfile, " Section %d Test %2d pass %5ld Different result was %s expected %s\n", p + 1, k,
                 static_cast<long>(r), sum.c_str(), expected.c_str());
  results::flush(outfile);
}

void compareAll() {
  bool differed = false;
  for (int p = 0; p < kParts; ++p)
    for (int k = 1; k <= kKernels; ++k) {
      const std::string sum = sumText(as2.checkSums[p][k]);
      const std::string expected = sumText(standardSums[p][k]);
      if (sum == expected) continue;
      differed = true;
      std::fprintf(outfile, " Section %d Test %2d Non-standard result was %s expected %s\n", p + 1, k, sum.c_str(),
                   expected.c_str());
    }
  if (differed)
    std::fprintf(outfile, "\n Compiler #define or values in linpack might to be changed\n");
  else
    std::fprintf(outfile, " Numeric results were as expected\n");
  std::fprintf(outfile, "\n");
  results::flush(outfile);
}

}  // namespace

void checkOut(int k) {
  if (reliability && k <= kKernels)
    compareRepetition(k);
  else
    compareAll();
}

}  // namespace livloops
