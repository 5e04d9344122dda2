// The 24 Livermore kernels, each run in passes and repetitions for the current part.
#pragma once

namespace livloops {

// Runs kernels 1 to 24 in order for the current part.
void kernels();

// Runs one kernel: its parameters and data, then its passes until the engine ends it.
void runKernel(int k);

// One pass of kernel k over the current data, with span n.
void kernelPass(int k, int n);

}  // namespace livloops
