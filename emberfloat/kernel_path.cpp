#include "kernel_path.h"

namespace emberfloat {

const KernelPath* kernelPath = nullptr;

const KernelPath* vectorKernels() {
#if defined(EMBERFLOAT_NEON_PATH)
  return &neonKernels();
#elif defined(EMBERFLOAT_SSE_FMA_PATH)
  return __builtin_cpu_supports("fma") ? &sseFmaKernels() : nullptr;
#else
  return nullptr;
#endif
}

const KernelPath& activeKernels() {
  if (kernelPath == nullptr) {
    const KernelPath* vector = vectorKernels();
    kernelPath = vector != nullptr ? vector : &plainKernels();
  }
  return *kernelPath;
}

}  // namespace emberfloat
