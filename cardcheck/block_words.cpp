/*
 * Gathers the make and differ loops built into the program as a list, plain first and wider ones
 * after it, and picks the last entry as the one to run. The pick is made at the first blockWords()
 * call and kept from then on.
 */
#include "block_words.h"

namespace cardcheck {

#define BLOCK_WORDS_PATH(space)                                                                               \
  namespace space {                                                                                           \
  void make(std::uint64_t* words, const std::uint64_t* pattern, std::uint64_t key);                            \
  std::uint64_t differ(const std::uint64_t* words, const std::uint64_t* pattern, std::uint64_t key);          \
  }

BLOCK_WORDS_PATH(plain)
#ifdef CARDCHECK_AVX2
BLOCK_WORDS_PATH(avx2)
#endif
#undef BLOCK_WORDS_PATH

std::vector<BlockWordPath> blockWordPathsHere() {
  std::vector<BlockWordPath> paths{{"plain", plain::make, plain::differ}};
#ifdef CARDCHECK_AVX2
  if (__builtin_cpu_supports("avx2")) paths.push_back({"avx2", avx2::make, avx2::differ});
#endif
  return paths;
}

const BlockWordPath& blockWords() {
  // The plain entry goes in unconditionally, so back() has something to return.
  static const BlockWordPath widest = blockWordPathsHere().back();
  return widest;
}

}  // namespace cardcheck
