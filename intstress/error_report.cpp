/*
 * Prints the check results held in the shared counters and arrays, whichever check was put there
 * last.
 */
#include "error_report.h"

#include "data_checks.h"
#include "settings.h"

namespace intstress {

void reportErrors(FILE* file) {
  std::fprintf(file, " %lld 4 byte words checked and %lld errors found\n", useMemKB * 256LL, errors);
  // From twelve errors on, errord stays at 12; below that it equals errors.
  if (errors > 11)
    std::fprintf(file, " First 12 errors\n");
  else
    std::fprintf(file, " %d errors\n", errord);
  for (int e = 0; e < errord; ++e)
    std::fprintf(file, " Pattern %8.8X Was %8.8X Word %lld\n", sbdata[e], isdata[e], errword[e]);
}

}  // namespace intstress
