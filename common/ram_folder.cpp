#include "ram_folder.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

#include <fstream>
#include <sstream>

namespace card {

namespace {

// The kernel's magic numbers (include/uapi/linux/magic.h).
constexpr unsigned long kTmpfs = 0x01021994;
constexpr unsigned long kRamfs = 0x858458f6;
constexpr unsigned long kOverlay = 0x794c7630;

// mountinfo writes a blank, tab, newline and backslash in a path as \ and three octal digits.
std::string unescaped(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto octal = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '7'; };
    if (text[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      plain += static_cast<char>(std::stoi(text.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      plain += text[i];
    }
  }
  return plain;
}

// Where an overlay mounted on this device keeps what is written to it; empty for a
// read-only one or where its mount cannot be found.
std::string upperOf(dev_t device, const std::string& mountinfo) {
  const std::string number = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::ifstream lines(mountinfo);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string id, parent, devices;
    if (!(words >> id >> parent >> devices) || devices != number) continue;
    const auto dash = line.find(" - ");
    if (dash == std::string::npos) continue;
    std::istringstream rest(line.substr(dash + 3));
    std::string type, source, options;
    if (!(rest >> type >> source >> options) || type != "overlay") continue;
    std::istringstream each(options);
    std::string option;
    while (std::getline(each, option, ','))
      if (option.rfind("upperdir=", 0) == 0) return unescaped(option.substr(9));
  }
  return "";
}

}  // namespace

std::optional<std::string> ramFileSystem(const std::string& folder, const std::string& mountinfo) {
  struct statfs about {};
  if (statfs(folder.c_str(), &about) != 0) return std::nullopt;
  const auto kind = static_cast<unsigned long>(about.f_type) & 0xffffffffUL;
  if (kind == kTmpfs) return "tmpfs";
  if (kind == kRamfs) return "ramfs";
  // A board's read-only root with its writes kept in memory: what is written lands on
  // the overlay's upper folder.
  struct stat place {};
  if (kind != kOverlay || stat(folder.c_str(), &place) != 0) return std::nullopt;
  const std::string upper = upperOf(place.st_dev, mountinfo);
  if (upper.empty() || upper == folder) return std::nullopt;
  if (const auto under = ramFileSystem(upper, mountinfo)) return "an overlay on " + *under;
  return std::nullopt;
}

}  // namespace card
