#include "cardcheck_driver.h"

#include <cstdio>

namespace cardcheck {

int runCardcheck(int, char**) {
  std::fputs("cardcheck: not built yet\n", stderr);
  return 2;
}

}  // namespace cardcheck
