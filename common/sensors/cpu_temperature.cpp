/*
 * Settles on one hwmon input at construction and rereads that same path on each read(). The
 * table's order outranks the order of the devices. When nothing qualifies both strings stay empty,
 * which is what makes available() false.
 */
#include "cpu_temperature.h"

namespace sensors {

namespace {

struct Known {
  const char* driver;
  const char* label;  // null: the device's only input
};
constexpr Known kKnown[] = {{"k10temp", "Tctl"}, {"coretemp", "Package id 0"}, {"cpu_thermal", nullptr}};

// Millidegrees beyond what a running CPU can read: a driver's junk.
std::optional<double> celsius(const std::string& input) {
  const auto milli = readInteger(input);
  // The bounds are inclusive and in thousandths: 45500 gives 45.5, 200001 gives no value.
  if (!milli || *milli < -60'000 || *milli > 200'000) return std::nullopt;
  return static_cast<double>(*milli) / 1000.0;
}

// The input of the device that Known names, or empty.
std::string knownInput(const HwmonDevice& device, const Known& known) {
  const auto inputs = numberedEntries(device.folder, "temp", "_input");
  // Without a label to go by, several inputs would be ambiguous, so none is chosen.
  if (known.label == nullptr) return inputs.size() == 1 ? inputs.front().second : std::string();
  for (const auto& [index, input] : inputs) {
    if (readLabel(device.folder + "/temp" + std::to_string(index) + "_label") == known.label) return input;
  }
  return {};
}

}  // namespace

CpuTemperature::CpuTemperature(const std::string& sysfs) {
  const auto devices = hwmonDevices(sysfs);
  for (const Known& known : kKnown) {
    for (const HwmonDevice& device : devices) {
      if (device.name != known.driver) continue;
      const std::string input = knownInput(device, known);
      // An input with no plausible figure moves the search on to the next device, not to another
      // input of this one.
      if (input.empty() || !celsius(input)) continue;
      name_ = known.label ? std::string(known.driver) + " " + known.label : known.driver;
      input_ = input;
      return;
    }
  }
}

std::optional<Reading> CpuTemperature::read() const {
  if (!available()) return std::nullopt;
  const auto value = celsius(input_);
  if (!value) return std::nullopt;
  return Reading{name_, *value};
}

}  // namespace sensors
