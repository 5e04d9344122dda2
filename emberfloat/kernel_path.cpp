#include "kernel_path.h"

namespace emberfloat {

const KernelPath* kernelPath = nullptr;

const KernelPath* vectorKernels() {
#if defined(__ARM_NEON)
  return &neonKernels();
#elif defined(__x86_64__)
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
