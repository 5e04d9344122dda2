// What the board's firmware tool reports, read instead from the kernel's own files.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace standin {

struct KernelFiles {
  std::string cpufreqDir = "/sys/devices/system/cpu/cpu0/cpufreq";
  std::string cpuinfo = "/proc/cpuinfo";
  std::string thermalDir = "/sys/class/thermal";
};

// The ARM clock in Hz: cpufreq's current frequency, else the clock /proc/cpuinfo reports.
std::optional<long long> armClockHz(const KernelFiles& files = {});

// The temperature of the kernel's first thermal zone, in degrees Celsius.
std::optional<double> temperatureCelsius(const KernelFiles& files = {});

// Answers one command line ("measure_clock arm" or "measure_temp") on out, one line.
// Returns the exit status: 0 when the value was had, 1 when not, 2 for an unknown query.
int answer(int argc, const char* const* argv, FILE* out, const KernelFiles& files = {});

}  // namespace standin
