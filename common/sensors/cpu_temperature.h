// The CPU's own temperature sensor in hwmon, which terminal monitors show and which a
// PC's first thermal zone often is not (an ACPI zone there can read a constant): AMD's
// k10temp "Tctl", Intel's coretemp "Package id 0" (each input found by its temp*_label),
// or an ARM SoC's cpu_thermal (its only input). Found once, by that order of drivers,
// the first whose input gives a sound figure.
#pragma once

#include "sysfs_files.h"

#include <optional>
#include <string>

namespace sensors {

class CpuTemperature {
 public:
  static constexpr const char* kUnit = "°C";

  explicit CpuTemperature(const std::string& sysfs = kSysfsRoot);

  bool available() const { return !input_.empty(); }
  // Which sensor it reads ("k10temp Tctl", "coretemp Package id 0", "cpu_thermal"),
  // empty where none.
  const std::string& name() const { return name_; }
  const std::string& input() const { return input_; }
  // Degrees Celsius now.
  std::optional<Reading> read() const;

 private:
  std::string name_;
  std::string input_;
};

}  // namespace sensors
