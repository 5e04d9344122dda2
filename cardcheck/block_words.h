// The data words of a block, made and checked: the one loop the fill spends its processor
// time in, built for each vector width the processor may have (the plain build, which the
// compiler vectorises for the target's baseline, and on x86-64 an AVX2 build), the widest
// this processor runs taken once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cardcheck {

// The words of a block after its four header words.
inline constexpr std::size_t kDataWords = 512 - 4;

struct BlockWordPath {
  const char* name;
  // words[i] = pattern[i] ^ key, for kDataWords words.
  void (*make)(std::uint64_t* words, const std::uint64_t* pattern, std::uint64_t key);
  // The OR of words[i] ^ pattern[i] ^ key: 0 when every word is as made.
  std::uint64_t (*differ)(const std::uint64_t* words, const std::uint64_t* pattern, std::uint64_t key);
};

const BlockWordPath& blockWords();                    // the widest this processor runs
std::vector<BlockWordPath> blockWordPathsHere();      // every one it runs: for tests

}  // namespace cardcheck
