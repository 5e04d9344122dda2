#include "ram_folder.h"

#include <sys/vfs.h>

namespace card {

namespace {
// The kernel's magic numbers of the two (include/uapi/linux/magic.h).
constexpr unsigned long kTmpfs = 0x01021994;
constexpr unsigned long kRamfs = 0x858458f6;
}  // namespace

std::optional<std::string> ramFileSystem(const std::string& folder) {
  struct statfs about {};
  if (statfs(folder.c_str(), &about) != 0) return std::nullopt;
  const auto kind = static_cast<unsigned long>(about.f_type) & 0xffffffffUL;
  if (kind == kTmpfs) return "tmpfs";
  if (kind == kRamfs) return "ramfs";
  return std::nullopt;
}

}  // namespace card
