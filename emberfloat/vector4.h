// The burn-in's own four-lane single-precision layer, one struct of operations per
// instruction path: NEON (ARM), SSE with FMA3 (x86-64, in the file built with -mfma)
// and plain code with one std::fma per lane. Each path works on a Group of kWidth
// words and on a single Word, so that leftover words take exactly the lanes' sequence.
// The eight-lane AVX2 set is in vector8.h.
//
// mulAdd(acc, a, b) is acc + a*b and mulSub(acc, a, b) is acc - a*b, both rounded once.
#pragma once

#include "vector_paths.h"

#include <cmath>
#include <cstddef>

#ifdef EMBERFLOAT_NEON_PATH
#include <arm_neon.h>
#endif
#if defined(EMBERFLOAT_X86_PATHS) && defined(__FMA__)
#include <immintrin.h>
#define EMBERFLOAT_SSE_FMA_LANES 1
#endif

namespace emberfloat {
// Internal linkage: each path file keeps its own copies, so code built for one
// instruction set can never stand in for another's at link time.
namespace {

struct PlainLanes {
  static constexpr int kWidth = 4;
  static constexpr std::size_t kAlignment = 0;  // any
  struct Group {
    float w[4];
  };
  using Word = float;

  static Group toGroup(float c) { return {{c, c, c, c}}; }
  static Word toWord(float c) { return c; }
  static Group load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
  static void store(float* p, Group g) {
    for (int i = 0; i < 4; ++i) p[i] = g.w[i];
  }
  static Word loadWord(const float* p) { return *p; }
  static void storeWord(float* p, Word w) { *p = w; }

  static Word add(Word a, Word b) { return a + b; }
  static Word mul(Word a, Word b) { return a * b; }
  static Word mulAdd(Word acc, Word a, Word b) { return std::fma(a, b, acc); }
  static Word mulSub(Word acc, Word a, Word b) { return std::fma(-a, b, acc); }

  static Group add(Group a, Group b) {
    for (int i = 0; i < 4; ++i) a.w[i] = add(a.w[i], b.w[i]);
    return a;
  }
  static Group mul(Group a, Group b) {
    for (int i = 0; i < 4; ++i) a.w[i] = mul(a.w[i], b.w[i]);
    return a;
  }
  static Group mulAdd(Group acc, Group a, Group b) {
    for (int i = 0; i < 4; ++i) acc.w[i] = mulAdd(acc.w[i], a.w[i], b.w[i]);
    return acc;
  }
  static Group mulSub(Group acc, Group a, Group b) {
    for (int i = 0; i < 4; ++i) acc.w[i] = mulSub(acc.w[i], a.w[i], b.w[i]);
    return acc;
  }
};

#ifdef EMBERFLOAT_NEON_PATH
// A single word rides in all four lanes and only lane 0 is stored: it goes through the
// vector unit like every other word (ARMv7 NEON flushes subnormals, its VFP does not).
struct NeonLanes {
  static constexpr int kWidth = 4;
  static constexpr std::size_t kAlignment = 0;  // any
  struct Group {
    float32x4_t v;
  };
  struct Word {
    float32x4_t v;
  };

  static Group toGroup(float c) { return {vdupq_n_f32(c)}; }
  static Word toWord(float c) { return {vdupq_n_f32(c)}; }
  static Group load(const float* p) { return {vld1q_f32(p)}; }
  static void store(float* p, Group g) { vst1q_f32(p, g.v); }
  static Word loadWord(const float* p) { return {vld1q_dup_f32(p)}; }
  static void storeWord(float* p, Word w) { vst1q_lane_f32(p, w.v, 0); }

  template <class V>
  static V add(V a, V b) {
    return {vaddq_f32(a.v, b.v)};
  }
  template <class V>
  static V mul(V a, V b) {
    return {vmulq_f32(a.v, b.v)};
  }
  template <class V>
  static V mulAdd(V acc, V a, V b) {
    return {vfmaq_f32(acc.v, a.v, b.v)};
  }
  template <class V>
  static V mulSub(V acc, V a, V b) {
    return {vfmsq_f32(acc.v, a.v, b.v)};
  }
};
#endif

#ifdef EMBERFLOAT_SSE_FMA_LANES
// A single word is the low lane of the scalar (_ss) forms of the same instructions.
struct SseFmaLanes {
  static constexpr int kWidth = 4;
  static constexpr std::size_t kAlignment = 0;  // any
  struct Group {
    __m128 v;
  };
  struct Word {
    __m128 v;
  };

  static Group toGroup(float c) { return {_mm_set1_ps(c)}; }
  static Word toWord(float c) { return {_mm_set_ss(c)}; }
  static Group load(const float* p) { return {_mm_loadu_ps(p)}; }
  static void store(float* p, Group g) { _mm_storeu_ps(p, g.v); }
  static Word loadWord(const float* p) { return {_mm_load_ss(p)}; }
  static void storeWord(float* p, Word w) { _mm_store_ss(p, w.v); }

  static Group add(Group a, Group b) { return {_mm_add_ps(a.v, b.v)}; }
  static Group mul(Group a, Group b) { return {_mm_mul_ps(a.v, b.v)}; }
  static Group mulAdd(Group acc, Group a, Group b) { return {_mm_fmadd_ps(a.v, b.v, acc.v)}; }
  static Group mulSub(Group acc, Group a, Group b) { return {_mm_fnmadd_ps(a.v, b.v, acc.v)}; }

  static Word add(Word a, Word b) { return {_mm_add_ss(a.v, b.v)}; }
  static Word mul(Word a, Word b) { return {_mm_mul_ss(a.v, b.v)}; }
  static Word mulAdd(Word acc, Word a, Word b) { return {_mm_fmadd_ss(a.v, b.v, acc.v)}; }
  static Word mulSub(Word acc, Word a, Word b) { return {_mm_fnmadd_ss(a.v, b.v, acc.v)}; }
};
#endif

}  // namespace
}  // namespace emberfloat
