// The two deliverables built from the one driver.
#pragma once

#include "burnin_driver.h"
#include "kernels.h"

namespace emberfloat {

inline constexpr Form kEmberfloat1{"Linux/ARM A7 v1.0", 3, &form1::runTests};
inline constexpr Form kEmberfloat2{"Linux/ARM A7 v2.0", 2, &form2::runTests};

}  // namespace emberfloat
