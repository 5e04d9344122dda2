// The one kernel call that `section` selects, with the process-wide word count, array
// and constants; shared by the two forms' runTests. Any other section does nothing.
#pragma once

#include "burnin_state.h"
#include "kernel_constants.h"

namespace emberfloat {

template <auto triad, auto triadplus, auto triadplus2>
inline void callSelectedKernel() {
  switch (section) {
    case 1: triad(words, x_cpu, aval, xval); break;
    case 2: triadplus(words, x_cpu, aval, bval, cval, dval, eval, fval); break;
    case 3:
      triadplus2(words, x_cpu, aval, bval, cval, dval, eval, fval, gval, hval, jval, kval, lval, mval, oval, pval, qval,
                 rval, sval, tval, uval, vval, wval, yval);
      break;
    default: break;
  }
}

}  // namespace emberfloat
