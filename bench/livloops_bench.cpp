// MFLOPS of each of the 72 kernels as livloops runs them (exact evaluation, contraction
// off) against the same sources built at the compiler's most aggressive options for this
// machine, measured in turn in one run, with the ratios and whether the aggressive build
// still gives the standard checksum.
// Usage: livloops_bench [seconds per measurement, default 0.3] [rounds, default 3]
#include "livloops_bench_measure.h"

#include "data_set.h"
#include "result_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 0.3;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  std::printf("Best of %d rounds of %.2f s per kernel; ratio = livloops / aggressive build\n\n", rounds, seconds);
  std::printf("Part Kernel  livloops  aggressive  ratio  aggressive checksum\n");
  double logSum = 0;
  double worst = 1e300, best = 0;
  for (int p = 0; p < 3; ++p)
    for (int k = 1; k <= livloops::kKernels; ++k) {
      BenchMeasured ours{0, 0}, theirs{0, 0};
      for (int r = 0; r < rounds; ++r) {
        const BenchMeasured a = livloops::benchMeasure(p, k, seconds);
        const BenchMeasured b = livloops_peer::benchMeasure(p, k, seconds);
        ours = {std::max(ours.mflops, a.mflops), a.checksum};
        theirs = {std::max(theirs.mflops, b.mflops), b.checksum};
      }
      const double ratio = ours.mflops / theirs.mflops;
      logSum += std::log(ratio);
      worst = std::min(worst, ratio);
      best = std::max(best, ratio);
      const bool standard = livloops::sumText(theirs.checksum) == livloops::sumText(livloops::standardSums[p][k]);
      std::printf("%4d %6d %9.1f %11.1f %6.2f  %s\n", p + 1, k, ours.mflops, theirs.mflops, ratio,
                  standard ? "standard" : "differs");
      std::fflush(stdout);
    }
  std::printf("\nRatio over the 72 kernels: geometric mean %.2f, lowest %.2f, highest %.2f\n", std::exp(logSum / 72),
              worst, best);
  return 0;
}
