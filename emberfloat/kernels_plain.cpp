// The plain path: every lane and every word through std::fma, no vector instructions
// asked for. The reference the vector paths must match bit for bit, and the path of a
// processor without fused multiply-add.
#include "kernel_sweeps.h"

namespace emberfloat {

const KernelPath& plainKernels() {
  static constexpr KernelPath path = kernelPathOf<PlainLanes>("plain");
  return path;
}

}  // namespace emberfloat
