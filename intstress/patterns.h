// The bit patterns of the twelve tests and their complements. Rows 0 to 5 serve the Read
// group, rows 6 to 11 (the same values) the Write/Read group.
#pragma once

#include <cstdint>

namespace intstress {

inline constexpr int kPatternRows = 16;
inline constexpr int kPatternsUsed = 12;

extern std::uint32_t pattern1[kPatternRows];
extern std::uint32_t pattern2[kPatternRows];

void fillPatterns();

}  // namespace intstress
