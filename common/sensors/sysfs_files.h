// Reading the kernel's attribute files for the sensor readers: short files read whole,
// whatever sits at the path (a FIFO, a device node, a link that loops, a file the kernel
// refuses) giving no value rather than a hang, a throw or a long read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sensors {

inline constexpr const char* kSysfsRoot = "/sys";
// Names another root for the sensor files alone, read only: the tests' fixture trees.
inline constexpr const char* kSysfsRootVariable = "SUITE_SYSFS_ROOT";
// kSysfsRoot, or the root the variable names.
std::string sysfsRoot();

// One reading of a sensor: what it is (its source, as a person would name it) and its value.
struct Reading {
  std::string name;
  double value = 0;
  bool operator==(const Reading&) const = default;
};

// The whole text of a regular file of at most a page; none for anything else.
std::optional<std::string> readAttribute(const std::string& path);

// A decimal integer alone on its line ("45250\n"), as hwmon and powercap give them.
std::optional<long long> parseInteger(std::string_view text);
std::optional<long long> readInteger(const std::string& path);

// A one-line label or name of printable ASCII (a name file, a label file), without its
// newline; none when empty, long or holding anything else.
std::optional<std::string> readLabel(const std::string& path);

// The entries of a folder named prefix + a number + suffix ("hwmon3", "fan2_input"),
// as {number, full path}, by number. None where the folder cannot be read.
std::vector<std::pair<long, std::string>> numberedEntries(const std::string& folder, std::string_view prefix,
                                                          std::string_view suffix);

// A hwmon device of <sysfs>/class/hwmon: its folder and the driver's name for it (its
// name file, else the folder's own name).
struct HwmonDevice {
  std::string folder;
  std::string name;
};
std::vector<HwmonDevice> hwmonDevices(const std::string& sysfs);

}  // namespace sensors
