// What the board's firmware tool reports, read instead from the kernel's own files. The
// temperature is the CPU's own hwmon sensor where the kernel has one (k10temp, coretemp,
// cpu_thermal), else the first thermal zone. The power-management chip's and the core's
// voltages have no such source: those queries are refused as a board without them does.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace standin {

struct KernelFiles {
  std::string cpufreqDir = "/sys/devices/system/cpu/cpu0/cpufreq";
  std::string cpuinfo = "/proc/cpuinfo";
  std::string thermalDir = "/sys/class/thermal";
  std::string sysfsRoot = "/sys";  // where the hwmon sensors are found
};

// The ARM clock in Hz: cpufreq's current frequency, else the clock /proc/cpuinfo reports.
std::optional<long long> armClockHz(const KernelFiles& files = {});

struct Temperature {
  double celsius = 0;
  std::string source;  // "k10temp Tctl", "thermal_zone0"
};

// The CPU's own hwmon sensor's temperature, else the kernel's first thermal zone's.
std::optional<Temperature> temperature(const KernelFiles& files = {});
std::optional<double> temperatureCelsius(const KernelFiles& files = {});

// Answers one command line ("measure_clock arm" or "measure_temp") on out, one line;
// "--which measure_temp" names the temperature's source. Returns the exit status: 0 when
// the value was had, 1 when not, 2 for an unknown or a refused query.
int answer(int argc, const char* const* argv, FILE* out, const KernelFiles& files = {});

}  // namespace standin
