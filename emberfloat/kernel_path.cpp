/*
 * Chooses the kernel table at run time: the vector paths compiled in are listed with a processor
 * check, the first that passes wins, and the choice is kept in kernelPath.
 */
#include "kernel_path.h"

namespace emberfloat {

const KernelPath* kernelPath = nullptr;

std::span<const VectorPath> builtVectorPaths() {
#if defined(EMBERFLOAT_NEON_PATH)
  static const VectorPath paths[] = {{&neonKernels(), true, "NEON with VFPv4"}};
  return paths;
#elif defined(EMBERFLOAT_X86_PATHS)
  // Also safe before the constructors have run (a test's parameters are made then).
  __builtin_cpu_init();
  static const VectorPath paths[] = {
      {&avx2FmaKernels(), __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"), "AVX2 and FMA3"},
      {&sseFmaKernels(), __builtin_cpu_supports("fma") != 0, "FMA3"}};
  return paths;
#else
  return {};
#endif
}

// Relies on the list being widest first, as it stops at the first match.
const KernelPath* vectorKernels() {
  for (const VectorPath& path : builtVectorPaths())
    if (path.runsHere) return path.kernels;
  return nullptr;
}

// A path already set in kernelPath is kept, so a caller can force one beforehand; setting it back
// to null makes the next call choose again.
const KernelPath& activeKernels() {
  if (kernelPath == nullptr) {
    const KernelPath* vector = vectorKernels();
    kernelPath = vector != nullptr ? vector : &plainKernels();
  }
  return *kernelPath;
}

}  // namespace emberfloat
