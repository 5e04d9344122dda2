// Every kernel for one repetition at the measured run's pass count, from fresh data,
// against the standard checksums and the OK digits a sound build shows.
#include "data_set.h"
#include "kernels.h"
#include "result_checks.h"
#include "run_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace livloops;

constexpr int kPartBase[kParts] = {1, 2, 8};

constexpr int kOkDigits[kParts][25] = {
    {0, 14, 13, 13, 13, 13, 12, 13, 12, 13, 13, 13, 7, 13, 12, 13, 16, 12, 12, 12, 11, 12, 13, 12, 16},
    {0, 14, 13, 13, 13, 13, 12, 14, 12, 13, 13, 13, 9, 9, 12, 13, 16, 12, 12, 12, 12, 12, 13, 12, 16},
    {0, 14, 13, 13, 13, 13, 12, 14, 12, 13, 13, 13, 9, 8, 11, 13, 16, 12, 12, 12, 12, 12, 13, 12, 16},
};

struct Case {
  int part;
  int kernel;
};

// One repetition of kernel k in part p with the measured run's passes, uncounted.
double oneRepetition(int p, int k) {
  std::memset(&as2, 0, sizeof as2);
  runRel = 0;
  reliability = 0;
  as2.part = p;
  as2.passMult = 200 * kPartBase[p];
  as2.loopReps[p][k] = 1;
  runKernel(k);
  return as2.checkSums[p][k];
}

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

INSTANTIATE_TEST_SUITE_P(AllParts, StandardChecksum, ::testing::ValuesIn(allKernels()),
                         [](const auto& info) {
                           char name[24];
                           std::snprintf(name, sizeof name, "Part%dKernel%02d", info.param.part + 1, info.param.kernel);
                           return std::string(name);
                         });

}  // namespace
