/*
 * Runs the kernels of the current part through a table of pass functions. runKernel calls
 * parameters first, because that sets the span, the pass limit and the data, and then alternates
 * one pass with endloop until passNum reaches loopPasses.
 */
#include "kernels.h"

#include "data_set.h"
#include "kernel_paths.h"
#include "pass_engine.h"

namespace livloops {

const PassTable* passTable = nullptr;

std::vector<const PassTable*> runnablePaths() {
  std::vector<const PassTable*> paths{&plainPasses()};
#if defined(LIVLOOPS_FMA_PATH)
  // Also safe before the constructors have run (a test's parameters are made then).
  __builtin_cpu_init();
  if (__builtin_cpu_supports("fma")) paths.push_back(&fmaPasses());
#endif
  return paths;
}

const PassTable& activePasses() {
  // The list holds at least the plain table, so back is valid, and it is the FMA table where that
  // one was added.
  if (passTable == nullptr) passTable = runnablePaths().back();
  return *passTable;
}

void kernelPass(int k, int n) { activePasses().passes[k](n); }

void runKernel(int k) {
  parameters(k);
  const Pass pass = activePasses().passes[k];
  const int n = as2.loopSpan;
  do {
    pass(n);
    endloop(k);
  } while (as2.passNum < as2.loopPasses);
}

void kernels() {
  for (int k = 0; k <= kKernels; ++k) as2.checkSums[as2.part][k] = 0.0;
  for (int k = 1; k <= kKernels; ++k) runKernel(k);
}

}  // namespace livloops
