// Every kernel for one repetition at the measured run's pass count, from fresh data,
// against the standard checksums and the OK digits a sound build shows.
#include "livloops_fixtures.h"
#include "result_checks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace livloops;
using livloops_test::kOkDigits;
using livloops_test::oneRepetition;

struct Case {
  int part;
  int kernel;
};

class StandardChecksum : public ::testing::TestWithParam<Case> {};

TEST_P(StandardChecksum, MatchesAtSixteenDigits) {
  const auto [p, k] = GetParam();
  const double sum = oneRepetition(p, k);
  EXPECT_EQ(sumText(sum), sumText(standardSums[p][k]));
  EXPECT_EQ(digitCount(refSums[p][k], sum), kOkDigits[p][k]);
}

std::vector<Case> allKernels() {
  std::vector<Case> cases;
  for (int p = 0; p < kParts; ++p)
    for (int k = 1; k <= kKernels; ++k) cases.push_back({p, k});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(AllParts, StandardChecksum, ::testing::ValuesIn(allKernels()), [](const auto& info) {
  char name[24];
  std::snprintf(name, sizeof name, "Part%dKernel%02d", info.param.part + 1, info.param.kernel);
  return std::string(name);
});

}  // namespace
