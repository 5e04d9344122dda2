// The data area's layout, the generators, init's steps and parameters.
#include "livloops_fixtures.h"
#include "pass_engine.h"
#include "result_checks.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace livloops;

class DataSet : public ::testing::Test {
 protected:
  // Parts count from 0 and kernels from 1. The part is chosen first, because the kernel's
  // parameters depend on it.
  void prepare(int p, int k) {
    livloops_test::measuredPart(p);
    parameters(k);
  }
};

TEST_F(DataSet, GroupsHoldTheirArraysWithoutGaps) {
  EXPECT_EQ(kGroup1Size, 19977);
  // Kernel 1 reads eleven elements past z, kernel 14 one past rh: g and vsp follow them.
  EXPECT_EQ(z + 1001, g);
  // Adjacent arrays are what give a read past the end of one of them a defined value from the
  // next, so moving or padding a member changes results.
  EXPECT_EQ(rh + 2048, vsp);
  EXPECT_EQ(sb + 101, as1.group1 + kGroup1Size);
  EXPECT_EQ(static_cast<void*>(&as1.group2.u3[1][100][4] + 1),
            static_cast<void*>(&as1.group2.p[0][0] + kGroup2Size));
}

TEST_F(DataSet, EveryGroupRestartsTheGenerator) {
  prepare(0, 1);
  EXPECT_EQ(as1.group1[0], sc.a11);
  // Step 2 overwrites p, the start of group 2: px follows it at position 2048.
  EXPECT_EQ(as1.group2.px[0][0], as1.group1[2048]);
  // Three values from a fresh generator must match the start of both groups bit for bit, which
  // they could not if one group continued the sequence of another.
  double fresh[3];
  signalFill(fresh, 3);
  EXPECT_EQ(std::memcmp(fresh, as1.group1, sizeof fresh), 0);
  EXPECT_EQ(std::memcmp(fresh, &sc.a11, sizeof fresh), 0);
}

// The checksum is taken straight after preparation, with no kernel run, and must be the same text
// in all parts.
TEST_F(DataSet, KernelFourChecksumRestsOnTheGeneratorAlone) {
  for (int p = 0; p < kParts; ++p) {
    prepare(p, 4);
    double operations = 0;
    EXPECT_EQ(sumText(checksum(4, operations)), " 5.999250595474085e-01") << "part " << p + 1;
  }
}

TEST_F(DataSet, IndexGeneratorStaysInRangeAndMatchesInit) {
  for (int p = 0; p < kParts; ++p) {
    prepare(p, 14);
    int fromInit[1001];
    std::memcpy(fromInit, as1.ix, sizeof fromInit);
    // Cleared so that the comparison can only succeed if the second call writes every element
    // again, from the same starting value.
    std::memset(as1.ix, 0, sizeof as1.ix);
    iqranf();
    EXPECT_EQ(std::memcmp(fromInit, as1.ix, sizeof fromInit), 0);
    for (int i = 0; i < 1001; ++i) {
      ASSERT_GE(as1.ix[i], 1);
      ASSERT_LE(as1.ix[i], 1001);
      // The same indexes are also kept in grd as floating-point values.
      ASSERT_EQ(grd[i], as1.ix[i]);
    }
  }
  prepare(0, 14);
  // 256 x 16807 = 4302592, and 4302592 x 1000 / (2^31 - 1) truncates to 2.
  EXPECT_EQ(as1.ix[0], 3);
  // 4302592 x 16807 leaves 1446703393 modulo 2^31 - 1. Times 1000 and divided by 2^31 - 1 this
  // truncates to 673, and adding 1 gives 674.
  EXPECT_EQ(as1.ix[1], 674);
  EXPECT_EQ(as1.ix[2], 435);
}

TEST_F(DataSet, FirstPositionsFilledColumnByColumn) {
  prepare(0, 13);
  EXPECT_EQ(as1.group2.p[0][0], 1.0);
  EXPECT_EQ(as1.group2.p[1][0], 1.5);
  // The first subscript runs fastest: element [i][j] is number i + 512 x j and holds 1 plus half
  // that number, here 257.
  EXPECT_EQ(as1.group2.p[0][1], 1.0 + 0.5 * 512);
  EXPECT_EQ(as1.group2.p[511][3], 1.0 + 0.5 * 2047);
}

TEST_F(DataSet, KernelSixteenTablesUseFloatingPointQuotients) {
  for (int p = 0; p < kParts; ++p) {
    prepare(p, 16);
    const int m = spanTable[p][16];
    const double dd = d[m - 1];
    EXPECT_EQ(plan[0], 2.0 * dd);
    EXPECT_EQ(plan[1], 1.5 * dd);  // an integer division would give dd
    EXPECT_EQ(plan[m + 2], (4.0 / 3.0) * dd);
    EXPECT_EQ(as1.zone[0], 2);
    EXPECT_EQ(as1.zone[m - 1], 2 * m);
    EXPECT_EQ(as1.zone[2 * m], m);
    // The three scalars come from the last three elements of d within the span, in descending
    // order.
    EXPECT_EQ(sc.r, d[m - 1]);
    EXPECT_EQ(sc.s, d[m - 2]);
    EXPECT_EQ(sc.t, d[m - 3]);
  }
}

TEST_F(DataSet, KernelSettingsAndSavedCopies) {
  prepare(1, 22);
  EXPECT_EQ(u[100], v[100] * 19.8);
  EXPECT_EQ(sc.expmax, 20.0);
  prepare(2, 24);
  EXPECT_EQ(x[13], -1.0e10);
  // The saved copies are compared after the kernel's own settings, so x0 must already contain the
  // -1.0e10 placed in x.
  EXPECT_EQ(std::memcmp(as1.x0, x, sizeof as1.x0), 0);
  EXPECT_EQ(std::memcmp(as1.rh0, rh, sizeof as1.rh0), 0);
  EXPECT_EQ(std::memcmp(as1.za0, as1.group2.za, sizeof as1.za0), 0);
  EXPECT_EQ(as1.stb5Keep, sc.stb5);
  EXPECT_EQ(as1.xxKeep, xx[0]);
}

TEST_F(DataSet, ParametersLoadTheKernelsRow) {
  prepare(1, 7);
  EXPECT_EQ(as2.loopSpan, 101);
  EXPECT_EQ(as2.loopSpans[1][7], 101);
  EXPECT_EQ(as2.basePasses[1][7], 22);
  // The base count of 22 is multiplied by 400, giving 8800 passes.
  EXPECT_EQ(as2.loopPasses, 22 * 400);
  EXPECT_EQ(as2.expectSum, refSums[1][7]);
  EXPECT_EQ(as2.span16, 40);
  EXPECT_EQ(as2.flopsPerPass, 16.0);
  EXPECT_EQ(as2.flopsShown[7], 16);
  EXPECT_EQ(as2.passNum, 0);
}

}  // namespace
