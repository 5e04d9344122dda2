/*
 * Prepares the process before the front-end runs; the front-end's result becomes the exit status.
 */
#include "cli/frontend.h"
#include "process_setup.h"

int main(int argc, char** argv) {
  process::prepare();
  return boardsuite::runFrontend(argc, argv);
}
