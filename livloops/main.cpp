/*
 * Prepares the process, then either answers a help word with its own exit status or runs the test.
 */
#include "livloops_driver.h"
#include "livloops_usage.h"

#include "help_words.h"
#include "process_setup.h"

int main(int argc, char** argv) {
  process::prepare();
  if (const auto status = help::answer(argc, argv, "livloops", livloops::usage())) return *status;
  return livloops::runLivloops(argc, argv);
}
