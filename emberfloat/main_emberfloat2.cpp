/*
 * Hands the command line straight to the burn-in with kEmberfloat2's settings.
 */
#include "burnin_forms.h"

int main(int argc, char** argv) { return emberfloat::runBurnin(argc, argv, emberfloat::kEmberfloat2); }
