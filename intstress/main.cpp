#include "intstress_driver.h"
#include "process_setup.h"

int main(int argc, char** argv) {
  process::prepare();
  return intstress::runIntstress(argc, argv);
}
