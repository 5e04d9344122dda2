// The NEON path (armhf with NEON-VFPv4, and aarch64): vfmaq_f32 / vfmsq_f32 are fused.
#include "kernel_sweeps.h"

#ifndef EMBERFLOAT_NEON
#error "the NEON path needs NEON with fused multiply-add (-mfpu=neon-vfpv4 on armhf)"
#endif

namespace emberfloat {

const KernelPath& neonKernels() {
  static constexpr KernelPath path = kernelPathOf<NeonLanes>("NEON");
  return path;
}

}  // namespace emberfloat
