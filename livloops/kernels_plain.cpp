// The kernels as the build's target flags make them: on ARM with VFPv4 std::fma is one
// instruction already.
#include "kernel_bodies.h"

namespace livloops {

const PassTable& plainPasses() {
  static constexpr PassTable table{"Plain", kBodies};
  return table;
}

}  // namespace livloops
