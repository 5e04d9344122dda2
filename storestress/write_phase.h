// The write phase: each data file created and filled block by block, each block its
// pattern with the file number in word 0, one direct write per block, each file timed.
#pragma once

#include "settings.h"

namespace storestress {

// Returns 1 when every file was written; 0 after a file could not be created or a write
// fell short, with endFile set to the failing file's number counted from 1.
int writeFiles(int length = dataSize);

}  // namespace storestress
