// The data area and the two loops that fill and read it. The area is a run of four-word
// groups holding usePattern1, usePattern2, usePattern1, ... over N = 256 x useMemKB words
// (the tested region) and eight more words that are written only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace intstress {

extern std::uint32_t* xx;
extern std::uint32_t usePattern1;
extern std::uint32_t usePattern2;
extern long long mempasses;     // 32-word blocks in the tested region: useMemKB x 8
extern int passWords;           // distance between the blocks readData visits
extern std::uint32_t outerLoop; // sweeps per readData call
extern std::uint32_t calcResult;

// Bytes of the area for kb KBytes (kb x 1024 + 256), or nothing when that does not fit
// the allocation size. limit is for tests; the program uses the size_t range.
std::optional<std::size_t> areaBytes(int kb, unsigned long long limit = SIZE_MAX);

// Words 0 to 3 get usePattern1 and words 4 to 7 usePattern2; writeData copies them on.
void placePatterns();
void writeData();

// Sums the tested region outerLoop times; on intact data the result is usePattern1. The
// result goes to calcResult and word 0.
std::uint32_t readData();

}  // namespace intstress
