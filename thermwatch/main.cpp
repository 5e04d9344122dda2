#include "monitor.h"
#include "process_setup.h"

int main(int argc, char** argv) {
  process::prepare();
  return thermwatch::runMonitor(argc, argv);
}
