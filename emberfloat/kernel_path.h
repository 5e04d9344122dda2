// The kernels of one instruction path, both forms, behind a table chosen once: the
// widest vector path the processor has, else the plain path. Tests pick any.
#pragma once

#include "vector_paths.h"

#include <span>

namespace emberfloat {

// The constants of one kernel call, named as the kernel's parameters are.
template <class V>
struct TriadValues {
  V aval, xval;
};
template <class V>
struct TriadplusValues {
  V aval, bval, cval, dval, eval, fval;
};
template <class V>
struct Triadplus2Values {
  V aval, bval, cval, dval, eval, fval, gval, hval, jval, kval, lval, mval, oval, pval, qval, rval, sval, tval,
      uval, vval, wval, yval;
};

// Each entry makes `sweeps` sweeps over n words of x (none when n < 1).
struct FormKernels {
  void (*triad)(int n, float* x, int sweeps, const TriadValues<float>& k);
  void (*triadplus)(int n, float* x, int sweeps, const TriadplusValues<float>& k);
  void (*triadplus2)(int n, float* x, int sweeps, const Triadplus2Values<float>& k);
};

struct KernelPath {
  const char* name;
  int lanes;          // words in one vector
  FormKernels form1;  // groups of four; section 3 subtracts u, l, q, c, g
  FormKernels form2;  // triad and triadplus in steps of 16; section 3 subtracts c, g, l, q, u
};

// A vector path this build has, and whether this processor can run it.
struct VectorPath {
  const KernelPath* kernels;
  bool runsHere;
  const char* needs;  // what the processor must report for it
};

const KernelPath& plainKernels();
// Every vector path this build has, widest first: NEON on ARM; AVX2 with FMA3, then SSE
// with FMA3 on x86-64.
std::span<const VectorPath> builtVectorPaths();
// The widest vector path this processor runs, else null.
const KernelPath* vectorKernels();

// The path the kernels run on; when null, the first kernel call sets it to the vector
// path if there is one, else to the plain path.
extern const KernelPath* kernelPath;
const KernelPath& activeKernels();

#if defined(EMBERFLOAT_NEON_PATH)
const KernelPath& neonKernels();
#elif defined(EMBERFLOAT_X86_PATHS)
const KernelPath& sseFmaKernels();
const KernelPath& avx2FmaKernels();
#endif

}  // namespace emberfloat
