// Every hwmon fan's speed in rpm (<sysfs>/class/hwmon/hwmon*/fan*_input), as the node
// exporter's hwmon collector finds them: each named by its device's driver name and the
// fan's label where it has one ("nct6798 CPU_FAN", "pwmfan fan1"), each name one of its
// own. The fans are found once; a fan whose file stops giving a sound figure is left out
// of that reading.
#pragma once

#include "sysfs_files.h"

#include <string>
#include <vector>

namespace sensors {

class FanSpeeds {
 public:
  static constexpr const char* kUnit = "rpm";

  explicit FanSpeeds(const std::string& sysfs = kSysfsRoot);

  bool available() const { return !fans_.empty(); }
  // Each fan's speed now, in the order found (by device, then fan number).
  std::vector<Reading> read() const;
  // The fans' names and the files read, in that order.
  std::vector<std::string> names() const;
  std::vector<std::string> inputs() const;

 private:
  struct Fan {
    std::string name;
    std::string input;
  };
  std::vector<Fan> fans_;
};

}  // namespace sensors
