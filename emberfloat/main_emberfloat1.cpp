#include "burnin_forms.h"
#include "process_setup.h"

int main(int argc, char** argv) {
  process::prepare();
  return emberfloat::runBurnin(argc, argv, emberfloat::kEmberfloat1);
}
