// The lines that describe a failed check in the results file: the count, then the first
// twelve wrong words with expected value, value found and position.
#pragma once

#include <cstdio>

namespace intstress {

void reportErrors(FILE* file);

}  // namespace intstress
