// Every kernel for one repetition at the measured run's pass count, from fresh data,
// against the standard checksums and the OK digits a sound build shows, on every
// instruction path this processor runs.
#include "kernel_paths.h"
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
  const PassTable* path;
  int part;
  int kernel;
};

class StandardChecksum : public ::testing::TestWithParam<Case> {
 protected:
  void TearDown() override { passTable = nullptr; }
};

TEST_P(StandardChecksum, MatchesAtSixteenDigits) {
  const auto [path, p, k] = GetParam();
  passTable = path;
  const double sum = oneRepetition(p, k);
  EXPECT_EQ(sumText(sum), sumText(standardSums[p][k]));
  EXPECT_EQ(digitCount(refSums[p][k], sum), kOkDigits[p][k]);
}

std::vector<Case> allKernels() {
  std::vector<Case> cases;
  for (const PassTable* path : runnablePaths())
    for (int p = 0; p < kParts; ++p)
      for (int k = 1; k <= kKernels; ++k) cases.push_back({path, p, k});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(AllParts, StandardChecksum, ::testing::ValuesIn(allKernels()), [](const auto& info) {
  char name[40];
  std::snprintf(name, sizeof name, "%sPart%dKernel%02d", info.param.path->name, info.param.part + 1,
                info.param.kernel);
  return std::string(name);
});

}  // namespace
