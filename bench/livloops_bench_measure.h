// One kernel measured at the measured run's passes, in two builds of the same sources:
// livloops' own, and one at the compiler's most aggressive options for this machine,
// which lives in a namespace of its own so that both sit in one binary.
#pragma once

struct BenchMeasured {
  double mflops;
  double checksum;
};

namespace livloops {
// Kernel k of part p repeated for about `seconds`.
BenchMeasured benchMeasure(int p, int k, double seconds);
}  // namespace livloops

namespace livloops_peer {
BenchMeasured benchMeasure(int p, int k, double seconds);
}  // namespace livloops_peer
