/*
 * Produces the input that the kernels work on. parameters copies the table entries for the current
 * part and kernel into as2, then init rebuilds as1 from them. init reads as2.part, loopSpan and
 * span16, so these must be set before it runs. The clock is started after init, which keeps that
 * rebuild out of the kernel's time.
 */
#include "data_set.h"

#include "cpuidc.h"
#include "result_checks.h"

#include <cmath>
#include <cstring>

namespace livloops {

DataArea as1;
RunRecord as2;

const int spanTable[kParts][25] = {
    {0, 1001, 101, 1001, 1001, 1001, 64, 995, 100, 101, 101, 1001, 1000, 64, 1001, 101, 75, 101, 100, 101, 1000, 101,
     101, 100, 1001},
    {0, 101, 101, 101, 101, 101, 32, 101, 100, 101, 101, 101, 100, 32, 101, 101, 40, 101, 100, 101, 100, 50, 101, 100,
     101},
    {0, 27, 15, 27, 27, 27, 8, 21, 14, 15, 15, 27, 26, 8, 27, 15, 15, 15, 14, 15, 26, 20, 15, 14, 27},
};

const int baseTable[kParts][25] = {
    {0, 7, 67, 9, 14, 10, 3, 4, 10, 36, 34, 11, 12, 36, 2, 1, 25, 35, 2, 39, 1, 1, 11, 8, 5},
    {0, 40, 40, 53, 70, 55, 7, 22, 6, 21, 19, 64, 68, 41, 10, 1, 27, 20, 1, 23, 8, 1, 7, 5, 31},
    {0, 28, 46, 37, 38, 40, 21, 20, 9, 26, 25, 46, 48, 31, 8, 1, 14, 26, 2, 28, 7, 1, 8, 7, 23},
};

const double flopsTable[25] = {0, 5, 4, 2, 2, 2, 2, 16, 36, 17, 9, 1, 1, 7, 11, 33, 10, 9, 44, 6, 26, 2, 17, 11, 1};

const int seedTable[kParts] = {256, 12491249, 1499352848};

// The sign of w flips at each step, so v stays close to 1 and the values close to 0.1. The first
// is (1.001232976 - 0.00135795) * 0.1, about 0.0999875.
void signalFill(double* first, int count) {
  double w = 0.0012345;
  double v = 1.0012345;
  const double bias = 1.1 * 0.0012345;
  for (int i = 0; i < count; ++i) {
    v = std::fma(1.0 - w, v, w);
    first[i] = (v - bias) * 0.1;
    w = -w;
  }
}

// s stays below the modulus, so s * 16807 is below 2^46 and exact in a double. In part 0 the first
// s is 256 * 16807 = 4302592, a is 2 and ix[0] becomes 3.
void iqranf() {
  constexpr double kModulus = 2147483647.0;
  double s = seedTable[as2.part];
  for (int i = 1; i <= 1001; ++i) {
    s = s * 16807.0;
    const double q = std::trunc(s / kModulus);
    s = s - q * kModulus;
    const double a = std::trunc(s * 1000.0 / kModulus);
    as1.ix[i - 1] = a >= 0.0 && a <= 1000.0 ? static_cast<int>(a) + 1 : i;
  }
}

namespace {

template <class Array>
void keep(Array& copy, const Array& original) {
  std::memcpy(&copy, &original, sizeof copy);
}

// Fills four blocks of m entries. The largest m, 75, uses exactly the 300 elements of plan. d must
// be filled beforehand.
void fillKernel16Tables() {
  const int m = as2.span16;
  const double dd = d[m - 1];
  for (int b = 0; b < 4; ++b)
    for (int j = 1; j <= m; ++j) {
      const int i = b * m + j - 1;
      plan[i] = (static_cast<double>(j + 1) / j) * dd;
      as1.zone[i] = 2 * j;
    }
  // Kernel 16 reads this entry at k = n of its first scan and stops there at the latest, because
  // it equals the span.
  as1.zone[2 * m] = m;
}

}  // namespace

void init(int k) {
  signalFill(as1.group1, kGroup1Size);
  signalFill(&as1.group2.p[0][0], kGroup2Size);
  signalFill(&sc.a11, kGroup3Size);

  double value = 1.0;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 512; ++i) {
      // Runs down the columns: p[0][0] is 1, p[511][0] is 256.5 and p[0][1] is 257.
      as1.group2.p[i][j] = value;
      value += 0.5;
    }

  for (int i = 0; i < 96; ++i) as1.e[i] = as1.f[i] = 1;

  iqranf();

  for (int i = 0; i < 1001; ++i) {
    dex[i] = dex[i] * -100.0;
    grd[i] = as1.ix[i];
  }

  d[0] = 1.01980486428764;
  for (int i = 1; i < 300; ++i) d[i] = d[i - 1] + 0.0001 / d[i - 1];
  sc.flx = 0.001;

  fillKernel16Tables();

  const int n = as2.loopSpan;
  if (k == 16) {
    as2.k16Tally[0] = as2.k16Tally[1] = 0;
    sc.r = d[n - 1];
    sc.s = d[n - 2];
    sc.t = d[n - 3];
  }
  sc.expmax = 20.0;
  // Makes the last quotient u / v in kernel 22 about 19.8.
  if (k == 22) u[n - 1] = v[n - 1] * 19.8;
  if (k == 24) x[n / 2] = -1.0e10;

  // The copies are taken last so that they include the values set for one kernel only, such as
  // kernel 24's x[n / 2].
  std::memcpy(as1.x0, x, sizeof as1.x0);
  std::memcpy(as1.w0, w, sizeof as1.w0);
  std::memcpy(as1.rh0, rh, sizeof as1.rh0);
  std::memcpy(as1.vxne0, vxne, sizeof as1.vxne0);
  keep(as1.px0, as1.group2.px);
  keep(as1.p0, as1.group2.p);
  keep(as1.h0, as1.group2.h);
  keep(as1.zr0, as1.group2.zr);
  keep(as1.zu0, as1.group2.zu);
  keep(as1.zv0, as1.group2.zv);
  keep(as1.zz0, as1.group2.zz);
  keep(as1.za0, as1.group2.za);
  as1.stb5Keep = sc.stb5;
  as1.xxKeep = xx[0];
}

int parameters(int k) {
  const int p = as2.part;
  as2.loopSpan = spanTable[p][k];
  as2.loopSpans[p][k] = as2.loopSpan;
  as2.basePasses[p][k] = baseTable[p][k];
  as2.loopPasses = baseTable[p][k] * as2.passMult;
  as2.expectSum = refSums[p][k];
  as2.span16 = spanTable[p][16];
  as2.flopsPerPass = flopsTable[k];
  as2.flopsShown[k] = static_cast<int>(flopsTable[k]);
  as2.passNum = 0;
  init(k);
  if (as2.repCount == 0) cpuidc::start_time();
  return 0;
}

}  // namespace livloops
