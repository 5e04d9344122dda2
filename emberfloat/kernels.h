// The burn-in kernels and their dispatcher runTests, in the two forms the deliverables
// are built with. runTests reads words, repeats, section and x_cpu (burnin_state.h).
#pragma once

namespace emberfloat {

// emberfloat1: runTests makes `repeats` calls, each kernel one sweep in groups of four.
namespace form1 {
void triad(int n, float* x, float aval, float xval);
void triadplus(int n, float* x, float aval, float bval, float cval, float dval, float eval, float fval);
void triadplus2(int n, float* x, float aval, float bval, float cval, float dval, float eval, float fval,
                float gval, float hval, float jval, float kval, float lval, float mval, float oval, float pval,
                float qval, float rval, float sval, float tval, float uval, float vval, float wval, float yval);
void runTests();
}  // namespace form1

// emberfloat2: runTests calls one kernel once, and the kernel makes `repeats` sweeps;
// triad and triadplus in steps of 16 words.
namespace form2 {
void triad(int n, float* x, float aval, float xval);
void triadplus(int n, float* x, float aval, float bval, float cval, float dval, float eval, float fval);
void triadplus2(int n, float* x, float aval, float bval, float cval, float dval, float eval, float fval,
                float gval, float hval, float jval, float kval, float lval, float mval, float oval, float pval,
                float qval, float rval, float sval, float tval, float uval, float vval, float wval, float yval);
void runTests();
}  // namespace form2

}  // namespace emberfloat
