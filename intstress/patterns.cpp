/*
 * Fills twelve rows from six patterns and their complements; row % 6 makes row 7 repeat row 1.
 */
#include "patterns.h"

namespace intstress {

std::uint32_t pattern1[kPatternRows];
std::uint32_t pattern2[kPatternRows];

void fillPatterns() {
  constexpr std::uint32_t kFirst[6] = {0x00000000, 0xFFFFFFFF, 0xA5A5A5A5, 0x55555555, 0x33333333, 0xF0F0F0F0};
  for (int row = 0; row < kPatternsUsed; ++row) {
    pattern1[row] = kFirst[row % 6];
    pattern2[row] = ~pattern1[row];
  }
}

}  // namespace intstress
