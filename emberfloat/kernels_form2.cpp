// emberfloat2's form: runTests selects one kernel and calls it once; the kernel makes
// `repeats` sweeps.
#include "burnin_state.h"
#include "kernel_dispatch.h"
#include "kernel_path.h"
#include "kernels.h"

namespace emberfloat::form2 {

// The sweep count comes from the global repeats, not from a parameter, so a direct call also
// sweeps that often and repeats must be set first.
void triad(int n, float* x, float aval, float xval) { activeKernels().form2.triad(n, x, repeats, {aval, xval}); }

void triadplus(int n, float* x, float aval, float bval, float cval, float dval, float eval, float fval) {
  activeKernels().form2.triadplus(n, x, repeats, {aval, bval, cval, dval, eval, fval});
}

// The constants are matched to Triadplus2Values by position, as floats that would compile in any
// order.
void triadplus2(int n, float* x, float aval, float bval, float cval, float dval, float eval, float fval,
                float gval, float hval, float jval, float kval, float lval, float mval, float oval, float pval,
                float qval, float rval, float sval, float tval, float uval, float vval, float wval, float yval) {
  activeKernels().form2.triadplus2(n, x, repeats,
                                   {aval, bval, cval, dval, eval, fval, gval, hval, jval, kval, lval,
                                    mval, oval, pval, qval, rval, sval, tval, uval, vval, wval, yval});
}

// No loop here: with repeats at 1000 the kernel is entered once and spreads its constants once for
// all 1000 sweeps. With repeats at 0 it is still called but changes no word.
void runTests() { callSelectedKernel<&triad, &triadplus, &triadplus2>(); }

}  // namespace emberfloat::form2
