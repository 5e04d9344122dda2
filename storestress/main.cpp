#include "storestress_driver.h"

#include "process_setup.h"

int main(int argc, char** argv) {
  process::prepare();
  return storestress::runStorestress(argc, argv);
}
