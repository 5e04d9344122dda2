// The eight-lane x86-64 path: AVX2 with FMA3. This file alone is built with -mavx2
// -mfma; the table is used only where the processor reports both (kernel_path.cpp).
#include "vector8.h"

#include "kernel_sweeps.h"

#ifndef EMBERFLOAT_AVX2_FMA_LANES
#error "the AVX2+FMA path must be built with -mavx2 -mfma"
#endif

namespace emberfloat {

const KernelPath& avx2FmaKernels() {
  static constexpr KernelPath path = kernelPathOf<Avx2FmaLanes>("AVX2+FMA3");
  return path;
}

}  // namespace emberfloat
