// The NEON path (armhf with NEON-VFPv4, and aarch64): vfmaq_f32 / vfmsq_f32 are fused.
// An ARM build without them has only the plain path, and this file stays empty.
#include "kernel_sweeps.h"

#ifdef EMBERFLOAT_NEON_PATH

namespace emberfloat {

const KernelPath& neonKernels() {
  static constexpr KernelPath path = kernelPathOf<NeonLanes>("NEON");
  return path;
}

}  // namespace emberfloat

#endif
