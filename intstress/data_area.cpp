#include "data_area.h"

#include "lanes.h"

namespace intstress {

std::uint32_t* xx = nullptr;
std::uint32_t usePattern1 = 0;
std::uint32_t usePattern2 = 0;
long long mempasses = 0;
int passWords = 32;
std::uint32_t outerLoop = 1;
std::uint32_t calcResult = 0;

std::optional<std::size_t> areaBytes(int kb, unsigned long long limit) {
  if (kb < 0) return std::nullopt;
  const unsigned long long bytes = static_cast<unsigned long long>(kb) * 1024 + 256;
  if (bytes > limit || bytes > SIZE_MAX) return std::nullopt;
  return static_cast<std::size_t>(bytes);
}

void placePatterns() {
  for (int w = 0; w < 4; ++w) {
    xx[w] = usePattern1;
    xx[w + 4] = usePattern2;
  }
}

void writeData() {
  const Lanes a = {xx[0], xx[0], xx[0], xx[0]};
  const Lanes b = {xx[4], xx[4], xx[4], xx[4]};
  std::uint32_t* const end = xx + 8 + mempasses * 32;
  for (std::uint32_t* w = xx + 8; w != end; w += 32) {
    storeLanes(w, a);
    storeLanes(w + 4, b);
    storeLanes(w + 8, a);
    storeLanes(w + 12, b);
    storeLanes(w + 16, a);
    storeLanes(w + 20, b);
    storeLanes(w + 24, a);
    storeLanes(w + 28, b);
  }
}

std::uint32_t readData() {
  const std::ptrdiff_t stride = passWords;
  // Lane j is the accumulator S(j+1): it sums the words at positions j modulo 4.
  Lanes s = {xx[0], xx[0], xx[0], xx[0]};
  for (std::uint32_t sweep = 0; sweep < outerLoop; ++sweep) {
    const std::uint32_t* w = xx;
    // The sweeps read the same words; hiding the pointer keeps the compiler from
    // folding them into one sweep times outerLoop.
    asm volatile("" : "+r"(w));
    const std::uint32_t* const end = w + mempasses * stride;
    for (; w != end; w += stride) {
      const Lanes added = (loadLanes(w + 8) + loadLanes(w + 12)) + (loadLanes(w + 24) + loadLanes(w + 28));
      const Lanes taken = (loadLanes(w + 4) + loadLanes(w + 16)) + (loadLanes(w + 20) + loadLanes(w));
      s += added - taken;
    }
  }
  calcResult = s[0] + 2 * s[2] - s[3] - s[1];
  xx[0] = calcResult;
  return calcResult;
}

}  // namespace intstress
