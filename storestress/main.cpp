/*
 * Ends with the status help::answer gives, if any, and otherwise runs the stress test.
 */
#include "storestress_driver.h"
#include "storestress_usage.h"

#include "help_words.h"
#include "process_setup.h"

int main(int argc, char** argv) {
  process::prepare();
  if (const auto status = help::answer(argc, argv, "storestress", storestress::usage())) return *status;
  return storestress::runStorestress(argc, argv);
}
