#include "block_format.h"

#include <bit>

namespace cardcheck {

namespace {

constexpr std::size_t kHeaderWords = 4;  // magic, tag, position, check

// SplitMix64's finaliser: every input bit moves about half the output bits.
constexpr std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

}  // namespace

BlockFormat::BlockFormat(std::uint64_t tag) : tag_(tag) {
  for (std::size_t i = 0; i < kBlockWords; ++i) pattern_[i] = mix(tag ^ mix(i + 0x9e3779b97f4a7c15ull));
}

std::uint64_t BlockFormat::seed(std::uint64_t position) const { return mix(tag_ + mix(position)); }

std::uint64_t BlockFormat::check(std::uint64_t position) const {
  return mix(kBlockMagic ^ mix(tag_ ^ mix(position ^ 0x5851f42d4c957f2dull)));
}

// The data words are the tag's pattern with one word of the position's laid over every
// word: one XOR a word to make, one XOR and OR to check, which the compiler vectorises.
void BlockFormat::fill(std::uint64_t first, std::size_t count, unsigned char* bytes) const {
  for (std::size_t n = 0; n < count; ++n) {
    const std::uint64_t position = first + n;
    // The buffers are the heap's (no declared type): taken as words where they lie.
    auto* words = reinterpret_cast<std::uint64_t*>(bytes + n * card::kBlockBytes);
    const std::uint64_t key = seed(position);
    words[0] = kBlockMagic;
    words[1] = tag_;
    words[2] = position;
    words[3] = check(position);
    for (std::size_t i = kHeaderWords; i < kBlockWords; ++i) words[i] = pattern_[i] ^ key;
  }
}

bool BlockFormat::whole(const std::uint64_t* words, std::uint64_t position) const {
  const std::uint64_t key = seed(position);
  std::uint64_t differ = (words[0] ^ kBlockMagic) | (words[1] ^ tag_) | (words[2] ^ position) |
                         (words[3] ^ check(position));
  for (std::size_t i = kHeaderWords; i < kBlockWords; ++i) differ |= words[i] ^ pattern_[i] ^ key;
  return differ == 0;
}

int BlockFormat::bitsOff(const std::uint64_t* words, std::uint64_t position) const {
  const std::uint64_t key = seed(position);
  int bits = std::popcount(words[0] ^ kBlockMagic) + std::popcount(words[1] ^ tag_) +
             std::popcount(words[2] ^ position) + std::popcount(words[3] ^ check(position));
  for (std::size_t i = kHeaderWords; i < kBlockWords; ++i) bits += std::popcount(words[i] ^ pattern_[i] ^ key);
  return bits;
}

BlockVerdict BlockFormat::classify(const unsigned char* block, std::uint64_t position, std::uint64_t written) const {
  // Read into the heap's buffers, 8-byte aligned at least: taken as words where they lie.
  const auto* words = reinterpret_cast<const std::uint64_t*>(block);
  if (whole(words, position)) return {kOk, position};
  if (bitsOff(words, position) <= kFewBits) return {kChanged, position};
  // A block whose header names another written position of this fill, and whose check
  // value agrees, is that block: compared whole, with room for a few changed bits too.
  const std::uint64_t other = words[2];
  if (words[0] == kBlockMagic && words[1] == tag_ && other != position && other < written &&
      words[3] == check(other) && bitsOff(words, other) <= kFewBits)
    return {kOverwritten, other};
  return {kCorrupted, position};
}

}  // namespace cardcheck
