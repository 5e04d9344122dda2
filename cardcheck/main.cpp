/*
 * Signal handling is set up before the check starts, whose result becomes the exit status.
 */
#include "cardcheck_driver.h"
#include "stop_flag.h"

#include "process_setup.h"

int main(int argc, char** argv) {
  process::prepare();
  cardcheck::stopOnEndingSignals();
  return cardcheck::runCardcheck(argc, argv);
}
