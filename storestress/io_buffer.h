// The one block buffer of every read and write. Direct I/O moves data straight between
// the device and memory, so the buffer must start on a page boundary.
#pragma once

#include <cstddef>
#include <cstdint>

namespace storestress {

using Allocator = void* (*)(std::size_t);

// Sets uadataInOut to an allocation of one page more than bytes and dataInOut to its
// first page boundary; false (both null) when the memory cannot be had.
bool allocateIoBuffer(std::size_t bytes, Allocator allocate);

// Releases the buffer; harmless when there is none.
void releaseIoBuffer();

}  // namespace storestress
