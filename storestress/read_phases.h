// The two reading phases: whole passes over the four files in the changing file orders,
// every word checked; then single blocks of the second file read over and over.
#pragma once

#include "settings.h"

namespace storestress {

// One pass over all data files. Returns 1 after a complete pass; 0 when a data file
// cannot be opened (readFailed is then set) or when errors passed 9.
int readFiles(int length = dataSize);

// Each of the first patterns blocks of file 1 read in batches of readBlocks for at least
// repeatTestSecs seconds, the read counts listed 11 to a line. Returns 1 when all blocks
// were timed; 0 when the file cannot be opened (readFailed set) or errors passed 9.
int readFromBuffer(int length = dataSize);

}  // namespace storestress
