#include "block_check.h"

#include "patterns.h"
#include "settings.h"

#include "console.h"

#include <cstdint>
#include <cstring>

namespace storestress {

namespace {

// Eight words a step, in two four-word vectors, each with an OR and an AND of its own:
// the single running OR and AND the compiler made of a plain loop waited a cycle on
// themselves every four words, and that wait was most of the gap between two reads.
using Lanes = std::uint32_t __attribute__((vector_size(16), aligned(4)));

Lanes loadLanes(const std::uint32_t* words) {
  Lanes lanes;
  std::memcpy(&lanes, words, sizeof lanes);
  return lanes;
}

bool allWordsAre(const std::uint32_t* words, std::uint32_t pattern) {
  static_assert(blockSize % 8 == 0, "the fold takes eight words a step");
  Lanes orLow{}, orHigh{};
  Lanes andLow = ~orLow, andHigh = ~orHigh;
  for (int w = 0; w < blockSize; w += 8) {
    const Lanes low = loadLanes(words + w);
    const Lanes high = loadLanes(words + w + 4);
    orLow |= low;
    andLow &= low;
    orHigh |= high;
    andHigh &= high;
  }
  const Lanes orAll = orLow | orHigh;
  const Lanes andAll = andLow & andHigh;
  for (int lane = 0; lane < 4; ++lane) {
    if (orAll[lane] != pattern || andAll[lane] != pattern) return false;
  }
  return true;
}

}  // namespace

int checkData(int k, int fileNumber, int mode) {
  const std::uint32_t pattern = static_cast<std::uint32_t>(baseData[k]);
  dataInOut[0] = pattern;
  if (allWordsAre(dataInOut, pattern)) return 1;
  for (int w = 0; w < blockSize; ++w) {
    if (dataInOut[w] == pattern) continue;
    if (mode == 1) console::consoleThenFile(outfile, "\n");
    console::consoleThenFile(outfile, " Pass%4d file szzztestz%d word %2d, data error was %8.8X expected %8.8X\n",
                             passCount, fileNumber, w, dataInOut[w], pattern);
    ++errors;
    if (errors > 9) break;
  }
  return 0;
}

}  // namespace storestress
