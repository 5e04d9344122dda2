/*
 * Prepares the process, lets a help request end the run early, and otherwise returns
 * runIntstress's status.
 */
#include "intstress_driver.h"
#include "intstress_usage.h"

#include "help_words.h"
#include "process_setup.h"

int main(int argc, char** argv) {
  process::prepare();
  if (const auto status = help::answer(argc, argv, "intstress", intstress::usage())) return *status;
  return intstress::runIntstress(argc, argv);
}
