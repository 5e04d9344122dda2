#include "firmware_tool.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace firmware {

namespace {

bool isExecutableFile(const std::string& path) { return !path.empty() && access(path.c_str(), X_OK) == 0; }

}  // namespace

std::string standinPath(const std::string& programFolder) {
  // As it is named in the verdict's words: "/usr/libexec/...", not "/usr/bin/../libexec/...".
  return std::filesystem::path(install::helpersFolder(programFolder) + "/vcgencmd").lexically_normal().string();
}

std::string toolPath(const std::vector<std::string>& boardTools, const char* searchPath,
                     const std::string& programFolder) {
  for (const std::string& tool : boardTools) {
    if (isExecutableFile(tool)) return tool;
  }
  const char* path = searchPath != nullptr ? searchPath : std::getenv("PATH");
  std::string folders = path != nullptr ? path : "";
  std::size_t start = 0;
  while (start <= folders.size()) {
    // After the last colon find gives npos, which min turns into the string's end, so the final
    // entry is still tried. For "/a:/b" end is 2, then 5, and start becomes 6, which stops the
    // loop.
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const std::string folder = folders.substr(start, end - start);
    // An empty entry is the current folder; the suite never runs a tool from there.
    if (!folder.empty() && folder[0] == '/' && isExecutableFile(folder + "/vcgencmd")) return folder + "/vcgencmd";
    start = end + 1;
  }
  return standinPath(programFolder);
}

}  // namespace firmware
