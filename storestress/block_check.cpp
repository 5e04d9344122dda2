#include "block_check.h"

#include "patterns.h"
#include "settings.h"

#include "console.h"

#include <cstdint>

namespace storestress {

namespace {

// One OR and one AND over the words: the compiler folds them several vector lanes a
// step, at about the memory's speed, which an explicit eight-lane split only slowed.
bool allWordsAre(const std::uint32_t* words, std::uint32_t pattern) {
  std::uint32_t orAll = 0;
  std::uint32_t andAll = ~0u;
  for (int w = 0; w < blockSize; ++w) {
    orAll |= words[w];
    andAll &= words[w];
  }
  return orAll == pattern && andAll == pattern;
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
