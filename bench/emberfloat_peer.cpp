// One source for every build of the peer; the build names the namespace.
#include "emberfloat_peer.h"

#include "kernel_constants.h"

#include <cmath>

#ifndef PEER_SPACE
#error "the build names the peer's namespace"
#endif

namespace PEER_SPACE {

using namespace emberfloat;

void triad(int n, float* x, int sweeps) {
  for (int s = 0; s < sweeps; ++s)
    for (int i = 0; i < n; ++i) x[i] = (x[i] + aval) * xval;
}

// Each word becomes (v + aval) * bval - (v + cval) * dval + (v + eval) * fval, with all three
// terms taken from the old v. The last product is rounded by itself first; the other two are fused
// onto it with one rounding each.
void triadplus(int n, float* x, int sweeps) {
  for (int s = 0; s < sweeps; ++s) {
    for (int i = 0; i < n; ++i) {
      const float v = x[i];
      float acc = (v + eval) * fval;
      acc = std::fma(v + aval, bval, acc);
      x[i] = std::fma(-(v + cval), dval, acc);
    }
  }
}

namespace {

inline float addedTerms(float v) {
  float acc = (v + eval) * fval;
  acc = std::fma(v + aval, bval, acc);
  acc = std::fma(v + jval, kval, acc);
  acc = std::fma(v + oval, pval, acc);
  acc = std::fma(v + sval, tval, acc);
  return std::fma(v + wval, yval, acc);
}

// Gives acc - (v + add) * mul with a single rounding, by negating the sum inside the fused add.
// With acc 10, v 1, add 2 and mul 3 the result is 1.
inline float less(float acc, float v, float add, float mul) { return std::fma(-(v + add), mul, acc); }

}  // namespace

void triadplus2Form1(int n, float* x, int sweeps) {
  for (int s = 0; s < sweeps; ++s) {
    for (int i = 0; i < n; ++i) {
      const float v = x[i];
      float acc = addedTerms(v);
      acc = less(acc, v, uval, vval);
      acc = less(acc, v, lval, mval);
      acc = less(acc, v, qval, rval);
      acc = less(acc, v, cval, dval);
      x[i] = less(acc, v, gval, hval);
    }
  }
}

// Subtracts the same five terms as triadplus2Form1, but cval and gval first and uval last.
// Rounding makes the order count, and the bench compares word 0 exactly, so the two loops cannot
// be merged.
void triadplus2Form2(int n, float* x, int sweeps) {
  for (int s = 0; s < sweeps; ++s) {
    for (int i = 0; i < n; ++i) {
      const float v = x[i];
      float acc = addedTerms(v);
      acc = less(acc, v, cval, dval);
      acc = less(acc, v, gval, hval);
      acc = less(acc, v, lval, mval);
      acc = less(acc, v, qval, rval);
      x[i] = less(acc, v, uval, vval);
    }
  }
}

}  // namespace PEER_SPACE
