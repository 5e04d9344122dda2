// Built twice: with livloops' sources as they are, and with them all (namespace renamed)
// at the aggressive options.
#include "livloops_bench_measure.h"

#include "data_set.h"
#include "kernels.h"
#include "run_state.h"

#include <cstring>

namespace livloops {

namespace {
constexpr int kPartBase[kParts] = {1, 2, 8};
}  // namespace

BenchMeasured benchMeasure(int p, int k, double seconds) {
  int reps = 1;
  for (;;) {
    std::memset(&as2, 0, sizeof as2);
    reliability = runRel = 0;
    as2.part = p;
    as2.passMult = 200 * kPartBase[p];
    as2.loopReps[p][k] = reps;
    runKernel(k);
    const double took = as2.loopSecs[p][k];
    if (took >= seconds || reps >= (1 << 24)) return {as2.loopMflops[p][k], as2.checkSums[p][k]};
    reps = took > seconds / 64 ? static_cast<int>(reps * (seconds / took)) + 1 : reps * 64;
  }
}

}  // namespace livloops
