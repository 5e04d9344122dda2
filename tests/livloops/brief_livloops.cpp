// The program with a target of 10 ms per kernel when no S option is given, so that the
// end-to-end tests of its habits need not wait over a minute for each run.
#include "livloops_driver.h"

#include "process_setup.h"

#include <cstdio>

int main(int argc, char** argv) {
  process::prepare();
  return livloops::runLivloops(argc, argv, {stdin, 0.01});
}
