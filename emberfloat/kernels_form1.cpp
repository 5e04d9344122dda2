// emberfloat1's form: the repeats loop lies in runTests, each kernel call one sweep.
#include "burnin_state.h"
#include "kernel_dispatch.h"
#include "kernel_path.h"
#include "kernels.h"

namespace emberfloat::form1 {

// The 1 is the sweep count: repetition is left to runTests, so a direct call updates each word
// once.
void triad(int n, float* x, float aval, float xval) { activeKernels().form1.triad(n, x, 1, {aval, xval}); }

void triadplus(int n, float* x, float aval, float bval, float cval, float dval, float eval, float fval) {
  activeKernels().form1.triadplus(n, x, 1, {aval, bval, cval, dval, eval, fval});
}

// The braces fill Triadplus2Values by position. All its fields are floats, so a swapped pair would
// still compile and change the results; keep this order equal to the struct's.
void triadplus2(int n, float* x, float aval, float bval, float cval, float dval, float eval, float fval,
                float gval, float hval, float jval, float kval, float lval, float mval, float oval, float pval,
                float qval, float rval, float sval, float tval, float uval, float vval, float wval, float yval) {
  activeKernels().form1.triadplus2(n, x, 1,
                                   {aval, bval, cval, dval, eval, fval, gval, hval, jval, kval, lval,
                                    mval, oval, pval, qval, rval, sval, tval, uval, vval, wval, yval});
}

// Each turn looks up section and the kernel table again, so 1000 repeats make 1000 kernel calls.
// With repeats at 0 the array stays untouched.
void runTests() {
  for (int r = 0; r < repeats; ++r) callSelectedKernel<&triad, &triadplus, &triadplus2>();
}

}  // namespace emberfloat::form1
