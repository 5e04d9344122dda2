// The two reading phases: whole passes over the four files in the changing file orders,
// every word checked; then single blocks of the second file read over and over.
#pragma once

#include "settings.h"

#include <cstddef>
#include <sys/types.h>
#include <unistd.h>

namespace storestress {

// The read call of both phases; tests give one of a failing device.
using ReadCall = ssize_t (*)(int fd, void* buffer, std::size_t bytes);

// One pass over all data files. Returns 1 after a complete pass; 0 when a data file
// cannot be opened (readFailed is then set) or when errors passed 9. A block that cannot
// be read whole is one fault, said with the reason, and is not checked.
int readFiles(int length = dataSize, ReadCall readBlock = ::read);

// Each of the first patterns blocks of file 1 read in batches of readBlocks for at least
// repeatTestSecs seconds, the read counts listed 11 to a line. Returns 1 when all blocks
// were timed; 0 when the file cannot be opened (readFailed set) or errors passed 9.
int readFromBuffer(int length = dataSize, ReadCall readBlock = ::read);

}  // namespace storestress
