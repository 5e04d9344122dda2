#include "livloops_driver.h"

#include "process_setup.h"

int main(int argc, char** argv) {
  process::prepare();
  return livloops::runLivloops(argc, argv);
}
