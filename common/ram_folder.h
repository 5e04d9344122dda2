// Whether a folder lies on memory rather than on a device: filling it fills the RAM, and
// there is no card behind it to check.
#pragma once

#include <optional>
#include <string>

namespace card {

// "tmpfs" or "ramfs" for a folder on one of them, "an overlay on tmpfs" where an overlay
// keeps its writes there; nothing for any other file system, or where the folder cannot
// be looked at (the caller's own open then says why).
std::optional<std::string> ramFileSystem(const std::string& folder,
                                         const std::string& mountinfo = "/proc/self/mountinfo");

}  // namespace card
