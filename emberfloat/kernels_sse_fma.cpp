// The x86-64 path: SSE with FMA3. This file alone is built with -mfma; the table is
// used only where the processor reports FMA (kernel_path.cpp), so the programs still
// run on any x86-64.
#include "kernel_sweeps.h"

#ifndef EMBERFLOAT_SSE_FMA_LANES
#error "the SSE+FMA path must be built with -mfma"
#endif

namespace emberfloat {

const KernelPath& sseFmaKernels() {
  static constexpr KernelPath path = kernelPathOf<SseFmaLanes>("SSE+FMA3");
  return path;
}

}  // namespace emberfloat
