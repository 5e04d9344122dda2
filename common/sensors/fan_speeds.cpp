#include "fan_speeds.h"

#include <algorithm>

namespace sensors {

namespace {

// Far beyond any fan's speed: a figure above it is a driver's junk.
constexpr long long kMostRpm = 100'000;

std::optional<double> rpm(const std::string& input) {
  const auto value = readInteger(input);
  // Zero passes, so a stopped fan is still listed and reported.
  if (!value || *value < 0 || *value > kMostRpm) return std::nullopt;
  return static_cast<double>(*value);
}

}  // namespace

FanSpeeds::FanSpeeds(const std::string& sysfs) {
  for (const HwmonDevice& device : hwmonDevices(sysfs)) {
    for (const auto& [index, input] : numberedEntries(device.folder, "fan", "_input")) {
      if (!rpm(input)) continue;
      const std::string fan = "fan" + std::to_string(index);
      const std::string base = device.name + " " + readLabel(device.folder + "/" + fan + "_label").value_or(fan);
      // Two devices of one driver: the folder tells their fans apart, then the fan's own
      // number. A label may read like either ("a (hwmon1)"), so each name is checked
      // against every one taken, a count added where even those are.
      const std::string folder = device.folder.substr(device.folder.rfind('/') + 1);
      std::string name = base;
      const auto taken = [&] {
        return std::any_of(fans_.begin(), fans_.end(), [&](const Fan& other) { return other.name == name; });
      };
      if (taken()) name = base + " (" + folder + ")";
      if (taken()) name = base + " (" + folder + " " + fan + ")";
      for (int count = 2; taken(); ++count) name = base + " (" + folder + " " + fan + " " + std::to_string(count) + ")";
      fans_.push_back({name, input});
    }
  }
}

std::vector<Reading> FanSpeeds::read() const {
  std::vector<Reading> readings;
  for (const Fan& fan : fans_) {
    // A fan that fails now is skipped, so positions here can differ from those in names(); match
    // readings by name.
    if (const auto value = rpm(fan.input)) readings.push_back({fan.name, *value});
  }
  return readings;
}

std::vector<std::string> FanSpeeds::names() const {
  std::vector<std::string> names;
  for (const Fan& fan : fans_) names.push_back(fan.name);
  return names;
}

// Same order as names(), so an index means the same fan in both.
std::vector<std::string> FanSpeeds::inputs() const {
  std::vector<std::string> inputs;
  for (const Fan& fan : fans_) inputs.push_back(fan.input);
  return inputs;
}

}  // namespace sensors
