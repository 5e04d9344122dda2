/*
 * Counts kernel passes into repetitions, puts changed data back between repetitions, and turns the
 * final clock reading into seconds and MFLOPS. endloop drives the rest: it calls restore after
 * each repetition but the last, and checksum whenever a result is to be compared or kept.
 * Counters, data arrays and results are global, so one kernel must complete its repetitions before
 * another starts.
 */
#include "pass_engine.h"

#include "cpuidc.h"
#include "data_set.h"
#include "result_checks.h"
#include "run_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace livloops {

ChecksumSeam checksumSeam = nullptr;
double wholeSecs[3][25];

namespace {

// Each term added with one rounding, over j = 1..count.
double weightedSum(const double* a, int count, double start = 0.0) {
  double cs = start;
  // The weight j makes the sum depend on the order of the elements. A separate multiply and add
  // would round twice and could change the last digits, which are later compared as text.
  for (int j = 1; j <= count; ++j) cs = std::fma(a[j - 1], j, cs);
  return cs;
}

// The same for the sum of two arrays, formed first.
double weightedSum(const double* a, const double* b, int count, double start = 0.0) {
  double cs = start;
  for (int j = 1; j <= count; ++j) cs = std::fma(a[j - 1] + b[j - 1], j, cs);
  return cs;
}

// Presents a two-dimensional array as one run of doubles in storage order, last index fastest.
const double* flat(const auto& array) { return &array[0][0]; }

// Copies columns 1 to n - 1 of rows 1 to 5 and leaves row 0 and column 0 alone. With n = 101 that
// is 100 doubles per row.
template <class Array>
void restoreRows(Array& array, const Array& saved, int n) {
  // With n = 0 the length n - 1 would become a huge unsigned size in memcpy.
  if (n < 2) return;
  for (int row = 1; row <= 5; ++row)
    std::memcpy(&array[row][1], &saved[row][1], sizeof(double) * (n - 1));
}

void restore(int k) {
  const int n = as2.loopSpan;
  Group2& g2 = as1.group2;
  // This also keeps the caller's loop going, since it repeats while passNum is below loopPasses.
  // After the last repetition restore is not called, so the count stays at its limit and the loop
  // ends.
  as2.passNum = 0;
  switch (k) {
    case 2:
    case 5: std::memcpy(x, as1.x0, sizeof(double) * n); break;
    case 4:
      for (int i : {5, 502, 999}) x[i] = as1.x0[i];
      break;
    case 6: std::memcpy(w, as1.w0, sizeof(double) * n); break;
    case 10:
      for (int i = 0; i < n; ++i) std::memcpy(&g2.px[i][4], &as1.px0[i][4], sizeof(double) * 9);
      break;
    case 13:
      std::memcpy(g2.p, as1.p0, sizeof(double) * 4 * n);
      std::memcpy(g2.h, as1.h0, sizeof g2.h);
      break;
    case 14:
      for (int i = 0; i < n; ++i) {
        // The positions in ir count from 1: a value of 5 restores rh[4] and rh[5]. A position that
        // occurs twice does no harm, as the same saved values are copied again.
        const int at = as1.ir[i];
        rh[at - 1] = as1.rh0[at - 1];
        rh[at] = as1.rh0[at];
      }
      break;
    case 17: std::memcpy(vxne, as1.vxne0, sizeof(double) * n); break;
    case 18:
      restoreRows(g2.zr, as1.zr0, n);
      restoreRows(g2.zu, as1.zu0, n);
      restoreRows(g2.zv, as1.zv0, n);
      restoreRows(g2.zz, as1.zz0, n);
      break;
    case 21: std::memcpy(g2.px, as1.px0, sizeof(double) * 25 * n); break;
    case 23: restoreRows(g2.za, as1.za0, n); break;
    default: break;
  }
  sc.stb5 = as1.stb5Keep;
  xx[0] = as1.xxKeep;
  // Kernel 16's operation count is formed from these two and later multiplied by the repetitions,
  // so they must cover one repetition only.
  as2.k16Tally[0] = as2.k16Tally[1] = 0;
}

void printResultLine(int k) {
  const int p = as2.part;
  std::printf("%2ld %3ld x%4ld %2ld %13.6e %5.2f%8.2f %4ld %22.15e %2ld\n", static_cast<long>(k),
              static_cast<long>(as2.basePasses[p][k]), static_cast<long>(as2.loopReps[p][k]),
              static_cast<long>(as2.flopsShown[k]), as2.loopFlops[p][k], as2.loopSecs[p][k], as2.loopMflops[p][k],
              static_cast<long>(as2.loopSpans[p][k]), as2.checkSums[p][k], static_cast<long>(as2.okDigits[p][k]));
  // compareFail counts over the whole run, so after one difference the message also follows the
  // lines of later kernels.
  if (reliability && compareFail != 0) std::puts(" ERRORS have occurred - see log file");
  std::fflush(stdout);
}

}  // namespace

double checksum(int k, double& operations) {
  const int n = as2.loopSpan;
  const long long P = as2.loopPasses;
  const double fc = as2.flopsPerPass;
  const Group2& g2 = as1.group2;
  // Operations: an integer count times the passes, then the flops per iteration.
  auto ops = [&](long long count) { return static_cast<double>(count * P) * fc; };
  double cs = 0.0;
  switch (k) {
    case 0: operations = 0.0; return 0.0;
    case 1: cs = weightedSum(x, n); operations = ops(n); break;
    case 2: cs = weightedSum(x, 2 * n); operations = ops(n - 4); break;
    case 3: cs = sc.q; operations = ops(n); break;
    case 4:
      cs = 0.0 + v[0];
      cs = std::fma(v[1], 2.0, cs);
      cs = std::fma(v[2], 3.0, cs);
      // With n = 1001 this counts (996 / 5 + 1) * 3 = 200 * 3 = 600 iterations per pass.
      operations = ops(((n - 5) / 5 + 1) * 3LL);
      break;
    case 5: cs = weightedSum(x + 1, n - 1); operations = ops(n - 1); break;
    // The halving drops its remainder before the multiplication: n = 64 gives 64 * 31 = 1984.
    case 6: cs = weightedSum(w, n); operations = ops(static_cast<long long>(n) * ((n - 1) / 2)); break;
    case 7: cs = weightedSum(x, n); operations = ops(n); break;
    case 8: {
      const double* a = flat(g2.u1[0]);
      const double* b = flat(g2.u2[0]);
      const double* c = flat(g2.u3[0]);
      // The three arrays take turns under each weight. Summing them one after another would round
      // differently and could alter the checksum text. The cap is reached at n = 101.
      for (int j = 1, end = std::min(1010, 10 * n); j <= end; ++j) {
        cs = std::fma(a[j - 1], j, cs);
        cs = std::fma(b[j - 1], j, cs);
        cs = std::fma(c[j - 1], j, cs);
      }
      operations = ops((n - 1) * 2LL);
      break;
    }
    case 9:
    case 10: cs = weightedSum(flat(g2.px), 15 * n); operations = ops(n); break;
    case 11: cs = weightedSum(x + 1, n - 1); operations = ops(n - 1); break;
    case 12: cs = weightedSum(x, n - 1); operations = ops(n); break;
    case 13:
      cs = weightedSum(flat(g2.p), 8 * n);
      // Only whole groups of 8 count: n = 20 gives min(64 * 2, 160) = 128 elements, added on top
      // of the sum over p.
      cs = weightedSum(flat(g2.h), std::min(64 * (n / 8), 8 * n), cs);
      operations = ops(n);
      break;
    case 14:
      cs = weightedSum(xx, vx, n);
      cs = weightedSum(rh, 67, cs);
      operations = ops(n);
      break;
    case 15: cs = weightedSum(flat(g2.vs), flat(g2.vy), std::min(707, 7 * n)); operations = ops((n - 1) * 5LL); break;
    case 16:
      cs = static_cast<double>(as2.k16Tally[0] + as2.k16Tally[1] + as2.k16Tally[2] + as2.k16Tally[3]);
      operations = 10.0 * as2.k16Tally[1] + 2.0 * as2.k16Tally[0];
      break;
    case 17: cs = weightedSum(vxne, vxnd, n, sc.xnm); operations = ops(n); break;
    case 18: cs = weightedSum(flat(g2.zz), flat(g2.zr), std::min(707, 7 * n)); operations = ops((n - 1) * 5LL); break;
    case 19: cs = weightedSum(b5, n, sc.stb5); operations = ops(n); break;
    case 20: cs = weightedSum(xx + 1, n); operations = ops(n); break;
    case 21: cs = weightedSum(flat(g2.px), 25 * n); operations = ops(625LL * n); break;
    case 22: cs = weightedSum(w, n); operations = ops(n); break;
    case 23: cs = weightedSum(flat(g2.za), std::min(707, 7 * n)); operations = ops((n - 1) * 5LL); break;
    case 24: cs = as2.k24Index; operations = ops(n - 1); break;
    default: operations = 0.0; break;
  }
  return cs;
}

// The result is 0 on every path; the caller goes by passNum. With 10 passes and 3 repetitions,
// calls 10 and 20 restore the data and call 30 stops the clock and rates the kernel.
int endloop(int k) {
  as2.passNum += 1;
  if (as2.passNum < as2.loopPasses) return 0;

  const int p = as2.part;
  as2.repCount += 1;
  const bool last = as2.repCount >= as2.loopReps[p][k];
  // Only a reliability run needs the checksum of every repetition; otherwise the earlier ones just
  // restore the data.
  if (!last && runRel == 0) {
    restore(k);
    return 0;
  }

  double operations = 0.0;
  as2.checkSums[p][k] = 0.0;
  double sum = checksum(k, operations);
  if (checksumSeam != nullptr) checksumSeam(p, k, as2.repCount, sum);
  as2.checkSums[p][k] = sum;
  // checkOut reads the stored checksum and repCount, so it has to run after the store above and
  // before repCount is cleared below.
  if (runRel == 1) checkOut(k);
  if (!last) {
    restore(k);
    return 0;
  }

  const int reps = as2.loopReps[p][k];
  as2.repCount = 0;
  cpuidc::end_time();
  as2.loopFlops[p][k] = reps * operations;
  wholeSecs[p][k] = cpuidc::secs;
  // Takes off the cost of the empty passes: 1000 passes, 20 repetitions and an overhead of 1e-6 s
  // turn 2.00 s into 1.98 s, and 990 million operations then rate as 500 MFLOPS.
  const double net = cpuidc::secs - static_cast<double>(as2.loopPasses) * reps * as2.passOverhead;
  // A clock too coarse for the work (or an overhead larger than it) gives no time to
  // rate: the kernel shows 0 seconds and 0 MFLOPS rather than an endless or negative rate.
  as2.loopSecs[p][k] = net > 0.0 ? net : 0.0;
  as2.loopMflops[p][k] = net > 0.0 ? as2.loopFlops[p][k] / 1000000.0 / net : 0.0;

  // While calState is 0 or below, the times are stored but neither judged nor printed. check comes
  // first because the printed line shows its digits.
  if (as2.calState > 0) {
    check(k);
    printResultLine(k);
  }
  return 0;
}

}  // namespace livloops
