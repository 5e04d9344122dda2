/*
 * Names the board from the first source that yields text: the device tree under sysfs, its copy
 * under /proc, then /proc/cpuinfo, else "unknown". A file that cannot be read counts as empty,
 * which moves the search on. The kernel's names and the processor count come from system calls, so
 * root and sysfs do not affect them.
 */
#include "judge/board_identity.h"

#include <fstream>
#include <sys/utsname.h>
#include <unistd.h>

namespace boardsuite {

namespace {

std::string wholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The device tree's strings end with a zero byte.
  while (!text.empty() && (text.back() == '\0' || text.back() == '\n')) text.pop_back();
  return text;
}

// The first "name : value" line of /proc/cpuinfo for one of the names.
std::string cpuinfoField(const std::string& path, std::initializer_list<const char*> names) {
  // The order of names outranks the order of lines, so the file is read afresh for each name.
  for (const char* name : names) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      const auto colon = line.find(':');
      if (colon == std::string::npos || line.rfind(name, 0) != 0) continue;
      // The key without the blanks before its colon must equal the name, not just begin with it. A
      // line starting with a colon has already failed the prefix test, so colon - 1 cannot wrap.
      const auto key = line.substr(0, line.find_last_not_of(" \t", colon - 1) + 1);
      if (key != name) continue;
      const auto value = line.find_first_not_of(" \t", colon + 1);
      if (value != std::string::npos) return line.substr(value);
    }
  }
  return {};
}

}  // namespace

BoardIdentity identifyBoard(const std::string& root, const std::string& sysfs) {
  BoardIdentity board;
  board.model = wholeFile((sysfs.empty() ? root + "/sys" : sysfs) + "/firmware/devicetree/base/model");
  if (board.model.empty()) board.model = wholeFile(root + "/proc/device-tree/model");
  // Set before the cpuinfo fallback, so it is true only for a device tree's model.
  board.deviceTree = !board.model.empty();
  if (board.model.empty()) board.model = cpuinfoField(root + "/proc/cpuinfo", {"Model", "model name", "Hardware"});
  if (board.model.empty()) board.model = "unknown";
  utsname names{};
  if (uname(&names) == 0) {
    board.kernel = names.release;
    board.machine = names.machine;
    board.hostname = names.nodename;
  }
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  board.onlineCores = cores > 0 ? static_cast<int>(cores) : 1;
  return board;
}

}  // namespace boardsuite
