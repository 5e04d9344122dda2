// The fill's 4 KiB blocks, each saying who it is: a magic word, the check's tag, its
// position in the fill and a check value over those three, then data derived from the tag
// and the position. Reading one back tells what the card did with it.
#pragma once

#include "card_lines.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace cardcheck {

inline constexpr std::size_t kBlockWords = card::kBlockBytes / 8;
inline constexpr std::uint64_t kBlockMagic = 0x6b63656864726163ull;

enum BlockClass {
  kOk,           // as written
  kChanged,      // a few bits differ from what this position holds
  kCorrupted,    // no block of this fill
  kOverwritten,  // a whole block of this fill, of another position: the card wraps
  kUnreadable,   // the read failed
  kClasses
};

// At most this many bits of a block may differ for it to count as the block it was.
inline constexpr int kFewBits = 64;

struct BlockVerdict {
  BlockClass kind = kOk;
  std::uint64_t holds = 0;  // for kOverwritten: the position whose block it is
};

class BlockFormat {
 public:
  explicit BlockFormat(std::uint64_t tag);

  // count blocks of positions first, first + 1, ... into bytes (count * 4096 of them).
  void fill(std::uint64_t first, std::size_t count, unsigned char* bytes) const;

  // The block read back at position; blocks of positions from written on were never
  // written, so a block that says it is one of them is no block of this fill.
  BlockVerdict classify(const unsigned char* block, std::uint64_t position, std::uint64_t written) const;

 private:
  std::uint64_t seed(std::uint64_t position) const;
  std::uint64_t check(std::uint64_t position) const;
  bool whole(const std::uint64_t* words, std::uint64_t position) const;
  int bitsOff(const std::uint64_t* words, std::uint64_t position) const;

  std::uint64_t tag_;
  alignas(64) std::array<std::uint64_t, kBlockWords> pattern_{};  // the tag's own, for the data words
};

}  // namespace cardcheck
