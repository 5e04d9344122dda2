// The sweep loops of the two forms over any lane set, and the table of one path built
// from them. Included once by each path's file. Inside a sweep nothing is allocated
// and, once the small operations are inlined, nothing is called.
#pragma once

#include "kernel_sequence.h"

#include <algorithm>
#include <cstdint>

namespace emberfloat {
namespace {

template <class K>
EMBERFLOAT_INLINE void oneWord(float* x, const K& kernel) {
  using L = typename K::Lanes;
  L::storeWord(x, kernel(L::loadWord(x)));
}

// Words taken one at a time before the first vector, so that the vectors lie on the
// lane set's alignment: an eight-lane vector across a cache line costs the lighter
// sections up to half their speed, and malloc promises only 16 bytes.
template <class L>
int leadingWords(const float* x, int n) {
  if constexpr (L::kAlignment == 0) {
    return 0;
  } else {
    const auto past = reinterpret_cast<std::uintptr_t>(x) % L::kAlignment;
    const int lead = past == 0 ? 0 : static_cast<int>((L::kAlignment - past) / sizeof(float));
    return std::min(lead, n);
  }
}

// From word i on: groups of the lane set's width (four words, or eight: two groups of
// four side by side, each word's sequence unchanged), then the leftover words one at a
// time. Four vectors per turn of the loop keep enough independent work in flight to
// hide the latency of the accumulator's chain.
template <class K>
EMBERFLOAT_INLINE void finishByGroups(int i, int n, float* x, const K& kernel) {
  using L = typename K::Lanes;
#pragma GCC unroll 4
  for (; i + L::kWidth <= n; i += L::kWidth) L::store(x + i, kernel(L::load(x + i)));
  for (; i < n; ++i) oneWord(x + i, kernel);
}

template <class K>
void byGroups(int n, float* x, int sweeps, const typename K::Constants& constants) {
  const K kernel(constants);
  const int lead = leadingWords<typename K::Lanes>(x, n);
  for (int s = 0; s < sweeps; ++s) {
    for (int i = 0; i < lead; ++i) oneWord(x + i, kernel);
    finishByGroups(lead, n, x, kernel);
  }
}

// Steps of 16 consecutive words, all loaded before any is stored: four vectors of four,
// or two of eight. A last partial step, where n is no multiple of 16, is finished by
// groups and single words, so no step reaches past the array.
template <class K>
void bySixteens(int n, float* x, int sweeps, const typename K::Constants& constants) {
  using L = typename K::Lanes;
  const K kernel(constants);
  const int lead = leadingWords<L>(x, n);
  for (int s = 0; s < sweeps; ++s) {
    int i = 0;
    for (; i < lead; ++i) oneWord(x + i, kernel);
    if constexpr (L::kWidth == 4) {
      // Written out: a loop over an array of vectors changes the NEON code.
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
    } else {
      // Two vectors a step are too little in flight: four steps a turn.
#pragma GCC unroll 4
      for (; i + 16 <= n; i += 16) {
        auto a = L::load(x + i);
        auto b = L::load(x + i + 8);
        a = kernel(a);
        b = kernel(b);
        L::store(x + i, a);
        L::store(x + i + 8, b);
      }
    }
    finishByGroups(i, n, x, kernel);
  }
}

template <class L>
constexpr KernelPath kernelPathOf(const char* name) {
  return {name,
          L::kWidth,
          {&byGroups<Triad<L>>, &byGroups<Triadplus<L>>, &byGroups<Triadplus2<L, Subtractions::form1>>},
          {&bySixteens<Triad<L>>, &bySixteens<Triadplus<L>>, &byGroups<Triadplus2<L, Subtractions::form2>>}};
}

}  // namespace
}  // namespace emberfloat
