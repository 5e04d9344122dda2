// Four consecutive words of the data area as one value: one four-word group of a class.
// The loops keep their four accumulators in the four lanes, which is the same arithmetic
// (exact modulo 2^32, bitwise OR and AND) but lets every target use its vector unit.
#pragma once

#include <cstdint>
#include <cstring>

namespace intstress {

typedef std::uint32_t Lanes __attribute__((vector_size(16)));

// The area is only word-aligned, so groups are copied in and out.
inline Lanes loadLanes(const std::uint32_t* words) {
  Lanes group;
  std::memcpy(&group, words, sizeof group);
  return group;
}

inline void storeLanes(std::uint32_t* words, Lanes group) { std::memcpy(words, &group, sizeof group); }

}  // namespace intstress
