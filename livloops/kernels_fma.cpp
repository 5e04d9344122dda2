// The same kernels for x86-64 processors with FMA3: this file alone is built with -mfma,
// so that std::fma is one instruction instead of a call; the table is used only where
// the processor reports FMA3 (kernels.cpp).
#include "kernel_bodies.h"

#ifndef __FMA__
#error "the FMA3 path must be built with -mfma"
#endif

namespace livloops {

const PassTable& fmaPasses() {
  static constexpr PassTable table{"Fma3", kBodies};
  return table;
}

}  // namespace livloops
