// The eight-lane set of the burn-in's lane layer (vector4.h): AVX2 with FMA3, only in
// the file built with -mavx2 -mfma. A Group is eight words, two groups of four side by
// side; a single Word is the low lane of the scalar (_ss) forms, VEX-encoded here.
#pragma once

#if defined(__AVX2__) && defined(__FMA__)
#include <cstddef>
#include <immintrin.h>
#define EMBERFLOAT_AVX2_FMA_LANES 1

namespace emberfloat {
namespace {

struct Avx2FmaLanes {
  static constexpr int kWidth = 8;
  static constexpr std::size_t kAlignment = 32;  // bytes, for the vectors
  struct Group {
    __m256 v;
  };
  struct Word {
    __m128 v;
  };

  static Group toGroup(float c) { return {_mm256_set1_ps(c)}; }
  static Word toWord(float c) { return {_mm_set_ss(c)}; }
  static Group load(const float* p) { return {_mm256_loadu_ps(p)}; }
  static void store(float* p, Group g) { _mm256_storeu_ps(p, g.v); }
  static Word loadWord(const float* p) { return {_mm_load_ss(p)}; }
  static void storeWord(float* p, Word w) { _mm_store_ss(p, w.v); }

  static Group add(Group a, Group b) { return {_mm256_add_ps(a.v, b.v)}; }
  static Group mul(Group a, Group b) { return {_mm256_mul_ps(a.v, b.v)}; }
  static Group mulAdd(Group acc, Group a, Group b) { return {_mm256_fmadd_ps(a.v, b.v, acc.v)}; }
  static Group mulSub(Group acc, Group a, Group b) { return {_mm256_fnmadd_ps(a.v, b.v, acc.v)}; }

  static Word add(Word a, Word b) { return {_mm_add_ss(a.v, b.v)}; }
  static Word mul(Word a, Word b) { return {_mm_mul_ss(a.v, b.v)}; }
  static Word mulAdd(Word acc, Word a, Word b) { return {_mm_fmadd_ss(a.v, b.v, acc.v)}; }
  static Word mulSub(Word acc, Word a, Word b) { return {_mm_fnmadd_ss(a.v, b.v, acc.v)}; }
};

}  // namespace
}  // namespace emberfloat

#endif
