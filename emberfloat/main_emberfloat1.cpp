/*
 * Prepares the process, then lets the help words end the program with their own status before any
 * burn-in work starts.
 */
#include "burnin_forms.h"
#include "burnin_usage.h"

#include "help_words.h"
#include "process_setup.h"

int main(int argc, char** argv) {
  process::prepare();
  const std::string usage = emberfloat::usage("emberfloat1", emberfloat::kEmberfloat1.defaultSection);
  if (const auto status = help::answer(argc, argv, "emberfloat1", usage)) return *status;
  return emberfloat::runBurnin(argc, argv, emberfloat::kEmberfloat1);
}
