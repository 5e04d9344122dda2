// Kernels whose results are easy to state: the minimum of kernel 24, the integer tallies
// of kernel 16, this program's kernel 17, and kernel 13 far from its usual positions.
#include "livloops_fixtures.h"
#include "result_checks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace livloops;
using livloops_test::oneRepetition;

constexpr int kMinimumAt[kParts] = {500, 50, 13};
constexpr double kKernel16Sums[kParts] = {565076, 648041, 515216};

TEST(LivloopsKernels, KernelTwentyFourFindsThePlantedMinimum) {
  for (int p = 0; p < kParts; ++p) {
    EXPECT_EQ(oneRepetition(p, 24), kMinimumAt[p]);
    EXPECT_EQ(as2.k24Index, kMinimumAt[p]);
  }
}

TEST(LivloopsKernels, KernelSixteenCountsWholeNumbers) {
  for (int p = 0; p < kParts; ++p) {
    const double sum = oneRepetition(p, 16);
    EXPECT_EQ(sum, kKernel16Sums[p]);
    const int* tally = as2.k16Tally;
    EXPECT_EQ(sum, tally[0] + tally[1] + tally[2] + tally[3]);
    EXPECT_EQ(digitCount(refSums[p][16], sum), 16);
    EXPECT_EQ(digitCount(standardSums[p][16], sum), 16);
    // Its operations are its tallies, not its flops-table entry of 10 per pass.
    EXPECT_EQ(as2.loopFlops[p][16], 10.0 * tally[1] + 2.0 * tally[0]);
  }
}

// Kernel 17 as published: after step B xnm takes e3.
void publishedKernel17(int n) {
  double xnm = 1.0 / 3.0;
  double e6 = 1.03 / 3.07;
  int i = n - 1;
  bool stepB = true;
  for (;;) {
    if (stepB) {
      const double e3 = std::fma(xnm, vlr[i], vlin[i]);
      const double xnei = vxne[i];
      vxnd[i] = e6;
      const double xnc = 5.0 / 3.0 * e3;
      if (xnm > xnc || xnei > xnc) {
        stepB = false;
        continue;
      }
      ve3[i] = e3;
      e6 = 2.0 * e3 - xnm;
      vxne[i] = 2.0 * e3 - xnei;
      xnm = e3;
    } else {
      e6 = xnm * vsp[i] + vstp[i];
      vxne[i] = e6;
      xnm = e6;
      ve3[i] = e6;
      stepB = true;
    }
    if (--i == 0) break;
  }
  sc.xnm = e6;
}

TEST(LivloopsKernels, StandardKernelSeventeenRestsOnThisProgramsVariant) {
  EXPECT_EQ(sumText(oneRepetition(0, 17)), " 1.114641772903101e+03");

  livloops_test::measuredPart(0);
  parameters(17);
  do {
    publishedKernel17(as2.loopSpan);
    endloop(17);
  } while (as2.passNum < as2.loopPasses);
  EXPECT_NE(sumText(as2.checkSums[0][17]), " 1.114641772903101e+03");
}

TEST(LivloopsKernels, KernelThirteenTakesFarPositionsApart) {
  livloops_test::measuredPart(0);
  parameters(13);
  auto& p = as1.group2.p;
  // Beyond the int range, negative, and not a number: each still lands on the grid.
  p[0][0] = 3.0e12 + 5.0;
  p[1][1] = -7.0e15;
  p[2][0] = NAN;
  kernelPass(13, as2.loopSpan);
  long counted = 0;
  for (int j = 0; j < 64; ++j)
    for (int i = 0; i < 64; ++i) counted += std::lround(as1.group2.h[j][i] - as1.h0[j][i]);
  EXPECT_EQ(counted, as2.loopSpan);  // one count per particle
}

}  // namespace
