// The sweep loops of the two forms over any lane set, and the table of one path built
// from them. Included once by each path's file. Inside a sweep nothing is allocated
// and, once the small operations are inlined, nothing is called.
#pragma once

#include "kernel_sequence.h"

namespace emberfloat {
namespace {

// From word i on: groups of four, then the leftover words one at a time. Four groups
// per turn of the loop keep enough independent work in flight to hide the latency of
// the accumulator's chain.
template <class K>
EMBERFLOAT_INLINE void finishByFours(int i, int n, float* x, const K& kernel) {
  using L = typename K::Lanes;
#pragma GCC unroll 4
  for (; i + 4 <= n; i += 4) L::store(x + i, kernel(L::load(x + i)));
  for (; i < n; ++i) L::storeWord(x + i, kernel(L::loadWord(x + i)));
}

template <class K>
void byFours(int n, float* x, int sweeps, const typename K::Constants& constants) {
  const K kernel(constants);
  for (int s = 0; s < sweeps; ++s) finishByFours(0, n, x, kernel);
}

// Steps of four vectors (16 consecutive words), all four loaded before any is stored.
// A last partial step, where n is no multiple of 16, is finished by fours and single
// words, so no step reaches past the array.
template <class K>
void bySixteens(int n, float* x, int sweeps, const typename K::Constants& constants) {
  using L = typename K::Lanes;
  const K kernel(constants);
  for (int s = 0; s < sweeps; ++s) {
    int i = 0;
    for (; i + 16 <= n; i += 16) {
      auto a = L::load(x + i);
      auto b = L::load(x + i + 4);
      auto c = L::load(x + i + 8);
      auto d = L::load(x + i + 12);
      a = kernel(a);
      b = kernel(b);
      c = kernel(c);
      d = kernel(d);
      L::store(x + i, a);
      L::store(x + i + 4, b);
      L::store(x + i + 8, c);
      L::store(x + i + 12, d);
    }
    finishByFours(i, n, x, kernel);
  }
}

template <class L>
constexpr KernelPath kernelPathOf(const char* name) {
  return {name,
          {&byFours<Triad<L>>, &byFours<Triadplus<L>>, &byFours<Triadplus2<L, Subtractions::form1>>},
          {&bySixteens<Triad<L>>, &bySixteens<Triadplus<L>>, &byFours<Triadplus2<L, Subtractions::form2>>}};
}

}  // namespace
}  // namespace emberfloat
