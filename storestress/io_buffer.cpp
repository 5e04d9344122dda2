/*
 * Keeps the raw pointer for free beside the rounded-up one that the block reads use.
 */
#include "io_buffer.h"

#include "settings.h"

#include <cstdlib>
#include <unistd.h>

namespace storestress {

bool allocateIoBuffer(std::size_t bytes, Allocator allocate) {
  const std::size_t page = static_cast<std::size_t>(getpagesize());
  uadataInOut = allocate(bytes + page);
  if (uadataInOut == nullptr) {
    dataInOut = nullptr;
    return false;
  }
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(uadataInOut);
  // With 4096-byte pages a start of 10000 becomes 14095 / 4096 * 4096 = 12288; an aligned start
  // stays.
  const std::uintptr_t aligned = (start + page - 1) / page * page;
  dataInOut = static_cast<std::uint32_t*>(static_cast<void*>(static_cast<char*>(uadataInOut) + (aligned - start)));
  return true;
}

void releaseIoBuffer() {
  std::free(uadataInOut);
  uadataInOut = nullptr;
  dataInOut = nullptr;
}

}  // namespace storestress
