// The passes of the 24 kernels, included once by each instruction path's source. Products
// are fused only where std::fma says so, and every path is built with contraction off:
// the standard checksums rest on exactly this, and every path gives the same results.
#pragma once

#include "data_set.h"
#include "kernel_paths.h"

#include <cmath>

namespace livloops {

namespace {

// The low six bits of v truncated toward zero, for any value (a long calibration can
// carry kernel 13's positions beyond the int range).
int lowSixBits(double v) {
  // Casting a double outside the int range is undefined, so larger values go through fmod, which
  // is exact. Negative values wrap: -1.5 truncates to -1 and gives 63. The result is 0 to 63 for
  // any input, so it can index a 64-wide array directly.
  if (std::fabs(v) < 2147483648.0) return static_cast<int>(v) & 63;
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::fmod(std::trunc(v), 64.0)) & 63;
}

// With n = 1001 the last step reads z[1011], which is g[10] in group 1.
void hydroFragment(int n) {
  const double q = sc.q, r = sc.r, t = sc.t;
  for (int k = 0; k < n; ++k) x[k] = std::fma(y[k], std::fma(r, z[k + 10], t * z[k + 11]), q);
}

// Each round reads one stretch of x and writes a stretch half as long just behind it. With n = 101
// the first round reads x[0] to x[100] and writes x[102] to x[151], and the second writes x[152]
// to x[176]. Reads end at ipntp and writes begin at ipntp + 1, so no round reads what it has
// written itself.
void choleskyExcerpt(int n) {
  int ii = n;
  int ipntp = 0;
  do {
    const int ipnt = ipntp;
    ipntp += ii;
    ii /= 2;
    int i = ipntp;
    for (int k = ipnt + 1; k < ipntp; k += 2) {
      ++i;
      x[i] = x[k] - v[k] * x[k - 1] - v[k + 1] * x[k + 1];
    }
  } while (ii > 0);
}

// The sum is built strictly from k = 0 upwards, since another order would round differently and
// change the checksum.
void innerProduct(int n) {
  double q = 0.0;
  for (int k = 0; k < n; ++k) q = std::fma(z[k], x[k], q);
  sc.q = q;
}

void bandedEquations(int n) {
  const int m = (1001 - 7) / 2;
  // m is 497, so k takes the values 6, 503 and 1000 whatever n is. Only x[5], x[502] and x[999]
  // are written, and temp keeps the running value until the inner loop ends.
  for (int k = 6; k < 1001; k += m) {
    int lw = k - 6;
    double temp = x[k - 1];
    for (int j = 4; j < n; j += 5) {
      temp = temp - x[lw] * y[j];
      ++lw;
    }
    x[k - 1] = y[4] * temp;
  }
}

void tridiagonalElimination(int n) {
  // Uses the x[i - 1] written one step earlier, so the steps cannot be reordered or run side by
  // side. x[0] is only read.
  for (int i = 1; i < n; ++i) x[i] = z[i] * (y[i] - x[i - 1]);
}

void linearRecurrence(int n) {
  const auto& b = as1.group2.b;
  for (int i = 1; i < n; ++i) {
    double wi = 0.01;
    // The index into w falls from i - 1 to 0, so all earlier results enter the new one and w must
    // be filled in rising order. b is 64 by 64, which limits n to 64.
    for (int k = 0; k < i; ++k) wi = wi + b[k][i] * w[(i - k) - 1];
    w[i] = wi;
  }
}

// The furthest read is u[k + 6]. The longest span, 995, makes that u[1000], the last element of u.
void equationOfState(int n) {
  const double q = sc.q, r = sc.r, t = sc.t;
  for (int k = 0; k < n; ++k) {
    const double inner =
        std::fma(t, u[k + 6] + q * (u[k + 5] + q * u[k + 4]), u[k + 3] + r * (u[k + 2] + r * u[k + 1]));
    x[k] = u[k] + r * (z[k] + r * y[k]) + t * inner;
  }
}

// Layer l1 is only read and layer l2 only written, so repeated passes give the same result. The
// largest n, 100, makes ky + 1 reach 100, the last row. du1 to du3 are refilled for the second kx
// and end with its differences.
void adiIntegration(int n) {
  Group2& g2 = as1.group2;
  auto& u1 = g2.u1;
  auto& u2 = g2.u2;
  auto& u3 = g2.u3;
  const double a11 = sc.a11, a12 = sc.a12, a13 = sc.a13, a21 = sc.a21, a22 = sc.a22, a23 = sc.a23, a31 = sc.a31,
               a32 = sc.a32, a33 = sc.a33, sig = sc.sig;
  constexpr int l1 = 0, l2 = 1;
  for (int kx = 1; kx < 3; ++kx)
    for (int ky = 1; ky < n; ++ky) {
      du1[ky] = u1[l1][ky + 1][kx] - u1[l1][ky - 1][kx];
      du2[ky] = u2[l1][ky + 1][kx] - u2[l1][ky - 1][kx];
      du3[ky] = u3[l1][ky + 1][kx] - u3[l1][ky - 1][kx];
      u1[l2][ky][kx] = u1[l1][ky][kx] + a11 * du1[ky] + a12 * du2[ky] + a13 * du3[ky] +
                       sig * (u1[l1][ky][kx + 1] - 2.0 * u1[l1][ky][kx] + u1[l1][ky][kx - 1]);
      u2[l2][ky][kx] = u2[l1][ky][kx] + a21 * du1[ky] + a22 * du2[ky] + a23 * du3[ky] +
                       sig * (u2[l1][ky][kx + 1] - 2.0 * u2[l1][ky][kx] + u2[l1][ky][kx - 1]);
      u3[l2][ky][kx] = u3[l1][ky][kx] + a31 * du1[ky] + a32 * du2[ky] + a33 * du3[ky] +
                       sig * (u3[l1][ky][kx + 1] - 2.0 * u3[l1][ky][kx] + u3[l1][ky][kx - 1]);
    }
}

// Column 0 is written but never read here, so a pass can be repeated without changing its result.
void integratePredictors(int n) {
  auto& px = as1.group2.px;
  const double dm22 = sc.dm22, dm23 = sc.dm23, dm24 = sc.dm24, dm25 = sc.dm25, dm26 = sc.dm26, dm27 = sc.dm27,
               dm28 = sc.dm28, c0 = sc.c0;
  for (int i = 0; i < n; ++i)
    px[i][0] = dm28 * px[i][12] + dm27 * px[i][11] + dm26 * px[i][10] + dm25 * px[i][9] + dm24 * px[i][8] +
               dm23 * px[i][7] + dm22 * px[i][6] + c0 * (px[i][4] + px[i][5]) + px[i][2];
}

// Pushes a new value through columns 4 to 13 of a row, where each column takes the difference
// between the new and old values of the column before it. An old value must be read before it is
// overwritten, hence the rotation of q1, q2 and q3. If the columns all hold 1 and cx is 3, they
// become 3, 2, 1, 0, -1 and so on.
void differencePredictors(int n) {
  auto& px = as1.group2.px;
  const auto& cx = as1.group2.cx;
  for (int i = 0; i < n; ++i) {
    double q1 = cx[i][4];
    double q2 = q1 - px[i][4];
    px[i][4] = q1;
    double q3 = q2 - px[i][5];
    px[i][5] = q2;
    q1 = q3 - px[i][6];
    px[i][6] = q3;
    q2 = q1 - px[i][7];
    px[i][7] = q1;
    q3 = q2 - px[i][8];
    px[i][8] = q2;
    q1 = q3 - px[i][9];
    px[i][9] = q3;
    q2 = q1 - px[i][10];
    px[i][10] = q1;
    q3 = q2 - px[i][11];
    px[i][11] = q2;
    px[i][13] = q3 - px[i][12];
    px[i][12] = q3;
  }
}

void firstSum(int n) {
  x[0] = y[0];
  for (int k = 1; k < n; ++k) x[k] = x[k - 1] + y[k];
}

void firstDifference(int n) {
  // Reads one element beyond the span, so the longest span is 1000 and not 1001.
  for (int k = 0; k < n; ++k) x[k] = y[k + 1] - y[k];
}

void particleInCell2d(int n) {
  Group2& g2 = as1.group2;
  auto& p = g2.p;
  for (int ip = 0; ip < n; ++ip) {
    // The cell is taken from the position before the move, and again after it for the second
    // lookup.
    const int i1 = lowSixBits(p[ip][0]);
    const int j1 = lowSixBits(p[ip][1]);
    p[ip][2] = p[ip][2] + g2.b[j1][i1];
    p[ip][3] = p[ip][3] + g2.c[j1][i1];
    p[ip][0] = p[ip][0] + p[ip][2];
    p[ip][1] = p[ip][1] + p[ip][3];
    int i2 = lowSixBits(p[ip][0]);
    int j2 = lowSixBits(p[ip][1]);
    p[ip][0] = p[ip][0] + y[i2 + 31];
    p[ip][1] = p[ip][1] + z[j2 + 31];
    // init sets e and f to 1 throughout, so i2 and j2 become 1 to 64 and the subtraction of 1
    // below brings them back to 0 to 63. The index i2 + 31 is at most 94, inside the 96 elements.
    i2 = i2 + as1.e[i2 + 31];
    j2 = j2 + as1.f[j2 + 31];
    // Several particles may fall in the same cell, so these additions must stay one after another.
    g2.h[j2 - 1][i2 - 1] = g2.h[j2 - 1][i2 - 1] + 1.0;
  }
}

void particleInCell1d(int n) {
  int* ix = as1.ix;
  int* ir = as1.ir;
  const double flx = sc.flx;
  for (int k = 0; k < n; ++k) {
    vx[k] = 0.0;
    xx[k] = 0.0;
    // grd keeps the 1-based indexes that init took from iqranf, so ix can be rebuilt here on each
    // pass.
    ix[k] = static_cast<int>(grd[k]);
    xi[k] = ix[k];
    ex1[k] = ex[ix[k] - 1];
    dex1[k] = dex[ix[k] - 1];
  }
  for (int k = 0; k < n; ++k) {
    // xx is still 0 here, so vx becomes ex1 - xi * dex1. With ix = 3 and dex near -10 this is
    // about 30.1, which gives ir = 30 and rx near 0.1 below.
    vx[k] = std::fma(xx[k] - xi[k], dex1[k], vx[k] + ex1[k]);
    xx[k] = xx[k] + vx[k] + flx;
    ir[k] = static_cast<int>(xx[k]);
    rx[k] = xx[k] - ir[k];
    // The mask gives 0 to 2047 and the addition 1 to 2048, a 1-based place in rh.
    ir[k] = (ir[k] & 2047) + 1;
    xx[k] = rx[k] + ir[k];
  }
  for (int k = 0; k < n; ++k) {
    // Splits one unit between two neighbouring elements by the fraction rx. Different k may share
    // an element, so this loop depends on its order while the two above do not.
    rh[ir[k] - 1] = rh[ir[k] - 1] + (1.0 - rx[k]);
    rh[ir[k]] = rh[ir[k]] + rx[k];
  }
}

void casualDevelopment(int n) {
  Group2& g2 = as1.group2;
  auto& vy = g2.vy;
  auto& vs = g2.vs;
  const auto& vh = g2.vh;
  const auto& vf = g2.vf;
  const auto& vg = g2.vg;
  double r = sc.r, s = sc.s, t = sc.t;
  for (int j = 1; j < 7; ++j)
    for (int k = 1; k < n; ++k) {
      // Row 6 is the last row of vh, so it must leave before the code below reads row j + 1.
      if (j == 6) {
        vy[j][k] = 0.0;
        continue;
      }
      t = vh[j + 1][k] > vh[j][k] ? 0.053 : 0.073;
      // The column with the larger vf supplies both values: s is its vf, and r the larger of its
      // two vh.
      if (vf[j][k] < vf[j][k - 1]) {
        r = vh[j][k - 1] > vh[j + 1][k - 1] ? vh[j][k - 1] : vh[j + 1][k - 1];
        s = vf[j][k - 1];
      } else {
        r = vh[j][k] > vh[j + 1][k] ? vh[j][k] : vh[j + 1][k];
        s = vf[j][k];
      }
      vy[j][k] = std::sqrt(vg[j][k] * vg[j][k] + r * r) * t / s;
      // The last column has no right neighbour within the span, so vs is set to 0 before k + 1 is
      // read.
      if (k == n - 1) {
        vs[j][k] = 0.0;
        continue;
      }
      if (vf[j][k] < vf[j - 1][k]) {
        r = vg[j - 1][k] > vg[j - 1][k + 1] ? vg[j - 1][k] : vg[j - 1][k + 1];
        s = vf[j - 1][k];
        t = 0.073;
      } else {
        r = vg[j][k] > vg[j][k + 1] ? vg[j][k] : vg[j][k + 1];
        s = vf[j][k];
        t = 0.053;
      }
      vs[j][k] = std::sqrt(vh[j][k] * vh[j][k] + r * r) * t / s;
    }
  sc.r = r;
  sc.s = s;
  sc.t = t;
}

void monteCarloSearch(int n) {
  const int* zone = as1.zone;
  const double r = sc.r, s = sc.s, t = sc.t;
  // The counters go on from the previous pass, and init sets them to zero. k2 counts the steps and
  // k3 those with j5 above n.
  int k2 = as2.k16Tally[0];
  int k3 = as2.k16Tally[1];
  const int ii = n / 3;
  const int lb = 2 * ii;
  int m = 1;
  const int i1 = 1;
  int j5 = 0;
  for (;;) {
    // Values of m, k and j5 count from 1, so array accesses subtract 1. With n = 75, j2 is 1 for m
    // = 1 and 151 for m = 2.
    const int j2 = 2 * n * (m - 1) + 1;
    bool nextM = false;
    for (int k = 1; k <= n && !nextM; ++k) {
      ++k2;
      const int j4 = j2 + 2 * k;
      j5 = zone[j4 - 1];
      double tmp;
      if (j5 < n) {
        // Picks the threshold by thirds of the span. With n = 75, ii is 25 and lb is 50: j5 below
        // 25 uses t, below 50 uses s, and the others use r.
        tmp = j5 + lb < n ? plan[j5 - 1] - t : j5 + ii < n ? plan[j5 - 1] - s : plan[j5 - 1] - r;
      } else if (j5 == n) {
        goto passEnds;
      } else {
        ++k3;
        tmp = d[j5 - 1] - (d[j5 - 2] * (t - d[j5 - 3]) * (t - d[j5 - 3]) + (s - d[j5 - 4]) * (s - d[j5 - 4]) +
                           (r - d[j5 - 5]) * (r - d[j5 - 5]));
      }
      const int before = zone[j4 - 2];
      if (tmp == 0.0 || before == 0) goto passEnds;
      // Below zero a negative neighbour, above zero a positive one, goes on with the
      // next k; the other sign moves to the next m.
      if ((tmp < 0.0) != (before < 0)) nextM = true;
    }
    if (!nextM) goto passEnds;
    ++m;
    // init leaves zone[0] at 2, so m goes from 1 to 2 and then back to 1, where the search ends.
    if (m > zone[0]) m = 1;
    if (m == i1) goto passEnds;
  }
passEnds:
  as2.k16Tally[0] = k2;
  as2.k16Tally[1] = k3;
  as2.k16Tally[2] = m;
  as2.k16Tally[3] = j5;
}

// This program's variant: after step B xnm takes e6, where the published kernel takes e3.
void implicitConditional(int n) {
  // Works down from i = n - 1 to 1 and leaves element 0 alone. i is lowered before it is tested,
  // so n must be at least 2.
  const double scale = 5.0 / 3.0;
  double xnm = 1.0 / 3.0;
  double e6 = 1.03 / 3.07;
  double e3 = sc.e3, xnei = sc.xnei, xnc = sc.xnc;
  sc.xnm = xnm;
  int i = n - 1;
  bool stepB = true;
  for (;;) {
    if (stepB) {
      e3 = std::fma(xnm, vlr[i], vlin[i]);
      xnei = vxne[i];
      // Stores the e6 of the element handled before, or the starting value for the first, so this
      // must come before e6 is recomputed.
      vxnd[i] = e6;
      xnc = scale * e3;
      if (xnm > xnc || xnei > xnc) {
        stepB = false;
        // Skips the decrement, so the other branch handles the same i. It then sets stepB again
        // for the next element.
        continue;
      }
      ve3[i] = e3;
      e6 = 2.0 * e3 - xnm;
      vxne[i] = 2.0 * e3 - xnei;
      xnm = e6;
    } else {
      e6 = xnm * vsp[i] + vstp[i];
      vxne[i] = e6;
      xnm = e6;
      ve3[i] = e6;
      stepB = true;
    }
    --i;
    if (i == 0) break;
  }
  sc.e3 = e3;
  sc.e6 = e6;
  sc.xnei = xnei;
  sc.xnc = xnc;
  sc.xnm = e6;
}

// The three sweeps must stay separate. The second reads neighbours of za, zb, zr and zz, so the
// first has to be complete and zr and zz must not move until the third. With k up to 5 and n at
// most 100, the k + 1 and j + 1 neighbours stay inside the arrays.
void explicitHydrodynamics(int n) {
  Group2& g2 = as1.group2;
  auto& za = g2.za;
  auto& zb = g2.zb;
  auto& zr = g2.zr;
  auto& zu = g2.zu;
  auto& zv = g2.zv;
  auto& zz = g2.zz;
  const auto& zp = g2.zp;
  const auto& zq = g2.zq;
  const auto& zm = g2.zm;
  const double t = 0.0037, s = 0.0041;
  sc.t = t;
  sc.s = s;
  for (int k = 1; k < 6; ++k)
    for (int j = 1; j < n; ++j) {
      za[k][j] = (zp[k + 1][j - 1] + zq[k + 1][j - 1] - zp[k][j - 1] - zq[k][j - 1]) * (zr[k][j] + zr[k][j - 1]) /
                 (zm[k][j - 1] + zm[k + 1][j - 1]);
      zb[k][j] = (zp[k][j - 1] + zq[k][j - 1] - zp[k][j] - zq[k][j]) * (zr[k][j] + zr[k - 1][j]) /
                 (zm[k][j] + zm[k][j - 1]);
    }
  for (int k = 1; k < 6; ++k)
    for (int j = 1; j < n; ++j) {
      zu[k][j] = zu[k][j] + s * (za[k][j] * (zz[k][j] - zz[k][j + 1]) - za[k][j - 1] * (zz[k][j] - zz[k][j - 1]) -
                                 zb[k][j] * (zz[k][j] - zz[k - 1][j]) + zb[k + 1][j] * (zz[k][j] - zz[k + 1][j]));
      zv[k][j] = zv[k][j] + s * (za[k][j] * (zr[k][j] - zr[k][j + 1]) - za[k][j - 1] * (zr[k][j] - zr[k][j - 1]) -
                                 zb[k][j] * (zr[k][j] - zr[k - 1][j]) + zb[k + 1][j] * (zr[k][j] - zr[k + 1][j]));
    }
  for (int k = 1; k < 6; ++k)
    for (int j = 1; j < n; ++j) {
      zr[k][j] = zr[k][j] + t * zu[k][j];
      zz[k][j] = zz[k][j] + t * zv[k][j];
    }
}

// Sweeps up and then down, with stb5 carried through both and on into the next pass through
// sc.stb5. The downward sweep overwrites all of b5, but the upward one still matters through stb5.
void linearRecurrence2(int n) {
  double stb5 = sc.stb5;
  for (int k = 0; k < n; ++k) {
    b5[k] = sa[k] + stb5 * sb[k];
    stb5 = b5[k] - stb5;
  }
  for (int i = 1; i <= n; ++i) {
    const int k = n - i;
    b5[k] = sa[k] + stb5 * sb[k];
    stb5 = b5[k] - stb5;
  }
  sc.stb5 = stb5;
}

void discreteOrdinates(int n) {
  const double t = sc.t, s = sc.s, dk = sc.dk;
  double di = sc.di, dn = sc.dn;
  for (int k = 0; k < n; ++k) {
    di = y[k] - g[k] / (xx[k] + dk);
    // This value stands when di is 0, which avoids the division. Otherwise z / di is limited to at
    // most t and then to at least s, so s wins if the two limits cross.
    dn = 0.2;
    if (di != 0.0) {
      dn = z[k] / di;
      if (t < dn) dn = t;
      if (s > dn) dn = s;
    }
    x[k] = std::fma(std::fma(v[k], dn, w[k]), xx[k], u[k]) / std::fma(v[k], dn, vx[k]);
    // The next step reads this element, so the order is fixed. Only xx[0] comes from outside the
    // pass, which is why init saves that single value. The longest span, 1000, writes up to
    // xx[1000].
    xx[k + 1] = (x[k] - xx[k]) * dn + xx[k];
  }
  sc.di = di;
  sc.dn = dn;
}

void matrixProduct(int n) {
  auto& px = as1.group2.px;
  const auto& vy = as1.group2.vy;
  const auto& cx = as1.group2.cx;
  // px is added to and not cleared, so its values build up from pass to pass.
  for (int k = 0; k < 25; ++k)
    for (int i = 0; i < 25; ++i)
      for (int j = 0; j < n; ++j) px[j][i] = std::fma(cx[j][k], vy[k][i], px[j][i]);
}

void planckian(int n) {
  for (int k = 0; k < n; ++k) {
    y[k] = u[k] / v[k];
    // y must not be 0, or the divisor would be 0.
    w[k] = x[k] / (std::exp(y[k]) - 1.0);
  }
}

void implicitHydrodynamics(int n) {
  Group2& g2 = as1.group2;
  auto& za = g2.za;
  const auto& zr = g2.zr;
  const auto& zb = g2.zb;
  const auto& zu = g2.zu;
  const auto& zv = g2.zv;
  const auto& zz = g2.zz;
  double qa = sc.qa;
  // Updates za in place: the j - 1 and k - 1 neighbours are already new while j + 1 and k + 1 are
  // still old. Swapping or splitting the loops would change the results. Each step moves za 17.5
  // percent of the way to qa.
  for (int j = 1; j < 6; ++j)
    for (int k = 1; k < n; ++k) {
      qa = za[j + 1][k] * zr[j][k] + za[j - 1][k] * zb[j][k] + za[j][k + 1] * zu[j][k] + za[j][k - 1] * zv[j][k] +
           zz[j][k];
      za[j][k] = za[j][k] + 0.175 * (qa - za[j][k]);
    }
  sc.qa = qa;
}

void firstMinimum(int n) {
  int m = 0;
  for (int k = 1; k < n; ++k)
    if (x[k] < x[m]) m = k;
  as2.k24Index = m;
}

// The position is the kernel number used by spanTable and the other tables, so entries must not be
// moved.
constexpr Pass kBodies[25] = {
    nullptr,          hydroFragment,         choleskyExcerpt,     innerProduct,       bandedEquations,
    tridiagonalElimination, linearRecurrence, equationOfState,    adiIntegration,     integratePredictors,
    differencePredictors, firstSum,          firstDifference,     particleInCell2d,   particleInCell1d,
    casualDevelopment, monteCarloSearch,     implicitConditional, explicitHydrodynamics, linearRecurrence2,
    discreteOrdinates, matrixProduct,        planckian,           implicitHydrodynamics, firstMinimum,
};

}  // namespace

}  // namespace livloops
