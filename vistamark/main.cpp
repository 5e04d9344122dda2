/*
 * Prepares the process, then either returns the status of an answered help word or runs the
 * benchmark.
 */
#include "vistamark_driver.h"
#include "vistamark_usage.h"

#include "help_words.h"
#include "process_setup.h"

int main(int argc, char** argv) {
  process::prepare();
  if (const auto status = help::answer(argc, argv, "Vistamark", vistamark::usage())) return *status;
  return vistamark::runVistamark(argc, argv);
}
