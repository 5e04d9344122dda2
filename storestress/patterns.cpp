/*
 * Fills two shared tables: the word each block should hold and the file order of each reading
 * step. Both generators must run before the tables are printed or used for reading, and the orders
 * depend on the patterns setting.
 */
#include "patterns.h"

#include "settings.h"

#include "results_file.h"

#include <cmath>

namespace storestress {

std::int32_t baseData[400];
int sequences[11][400];

void generatePatterns() {
  int entry = 0;
  baseData[entry++] = 0;
  // Stops at bit 30, as 2 to the 31st does not fit the signed entry.
  for (int bit = 0; bit < 31; ++bit) baseData[entry++] = static_cast<std::int32_t>(std::pow(2.0, bit));
  for (int width = 1; width <= 16; ++width) {
    std::uint32_t stripes = 0;
    for (int j = 0; (j + 1) * 2 * width <= 32; ++j) {
      // Each entry adds one more stripe to the last: width 4 gives F, F0F, F0F0F and F0F0F0F.
      stripes += ((1u << width) - 1) << (j * 2 * width);
      baseData[entry++] = static_cast<std::int32_t>(stripes);
    }
  }
  // Zero, 31 single bits and 50 stripe entries make 82, so the complements land in entries 82 to
  // 163.
  for (int k = 0; k < 82; ++k) baseData[entry++] = static_cast<std::int32_t>(~static_cast<std::uint32_t>(baseData[k]));
}

void generateSequences() {
  int choice[11];
  for (int t = 1; t <= files; ++t) choice[t] = t;
  for (int q = 1; q <= patterns; ++q) {
    int pool[11];
    for (int p = 1; p <= files; ++p) pool[p] = p - 1;
    for (int t = 1; t <= files; ++t) {
      const int i = choice[t];
      const int picked = pool[i];
      sequences[t][q] = picked;
      // The numbers not yet taken stay in positions t + 1 to files, in their order.
      for (int p = i; p > t; --p) pool[p] = pool[p - 1];
      // Turn t cycles through positions t to files, so step 1 reads 0 1 2 3 and step 2 reads 1 2 3
      // 0.
      choice[t] = i == files ? t : i + 1;
    }
  }
}

void writeTables() {
  std::fprintf(outfile, " Patterns Generated\n\n Number         Pattern        Or Number         Pattern        Or\n\n");
  for (int k = 0; k < patterns; k += 2) {
    std::fprintf(outfile, "%7d%16d%10X%7d%16d%10X\n", k + 1, baseData[k], static_cast<unsigned>(baseData[k]), k + 2,
                 baseData[k + 1], static_cast<unsigned>(baseData[k + 1]));
  }
  std::fprintf(outfile, "\n\n");
  std::fprintf(outfile, " Sequences\n\n");
  for (int q = 1; q <= patterns; ++q) {
    std::fprintf(outfile, "%5d      ", q);
    for (int t = 1; t <= files; ++t) std::fprintf(outfile, "%3d", sequences[t][q]);
    std::fprintf(outfile, "\n");
  }
  std::fprintf(outfile, "\n\n");
  results::flush(outfile);
}

}  // namespace storestress
