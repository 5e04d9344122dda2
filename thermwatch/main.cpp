/*
 * Prepares the process, then answers a help request or runs the monitor, returning its status.
 */
#include "monitor.h"
#include "monitor_usage.h"

#include "help_words.h"
#include "process_setup.h"

int main(int argc, char** argv) {
  process::prepare();
  if (const auto status = help::answer(argc, argv, "Thermwatch", thermwatch::usage())) return *status;
  return thermwatch::runMonitor(argc, argv);
}
