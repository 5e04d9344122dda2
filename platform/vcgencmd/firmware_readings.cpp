#include "firmware_readings.h"

#include "cpu_temperature.h"
#include "firmware_tool.h"
#include "sysfs_files.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace standin {

namespace {

// A regular file opened for reading without a wait; null for anything else (a FIFO in
// a fixture's or a hostile tree's place never holds the answer up).
FILE* openRegular(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat entry{};
  FILE* in = fstat(fd, &entry) == 0 && S_ISREG(entry.st_mode) ? fdopen(fd, "r") : nullptr;
  if (in == nullptr) close(fd);
  return in;
}

// "cpu MHz\t\t: 2445.404" on x86; "clock\t\t: 1500.000000MHz" on some other kernels.
std::optional<long long> cpuinfoClockHz(const std::string& path) {
  FILE* file = openRegular(path);
  if (file == nullptr) return std::nullopt;
  std::optional<long long> found;
  char text[4096];
  while (!found && std::fgets(text, sizeof text, file) != nullptr) {
    const std::string line(text);
    const bool mhzField = line.rfind("cpu MHz", 0) == 0 || line.rfind("clock", 0) == 0;
    const auto colon = line.find(':');
    if (!mhzField || colon == std::string::npos) continue;
    char* end = nullptr;
    const char* start = line.c_str() + colon + 1;
    double mhz = std::strtod(start, &end);
    if (end != start && firmware::plausibleMHz(mhz)) found = static_cast<long long>(mhz * 1e6 + 0.5);
  }
  std::fclose(file);
  return found;
}

}  // namespace

std::optional<long long> armClockHz(const KernelFiles& files) {
  for (const char* name : {"cpuinfo_cur_freq", "scaling_cur_freq"}) {
    const auto khz = sensors::readInteger(files.cpufreqDir + "/" + name);
    if (khz && firmware::plausibleMHz(static_cast<double>(*khz) / 1000)) return *khz * 1000;
  }
  return cpuinfoClockHz(files.cpuinfo);
}

std::optional<Temperature> temperature(const KernelFiles& files) {
  const auto own = sensors::CpuTemperature(files.sysfsRoot).read();
  if (own && firmware::plausibleCelsius(own->value)) return Temperature{own->value, own->name};
  // The lowest-numbered zone that gives a reading, as the kernel lists them.
  for (const auto& [index, zone] : sensors::numberedEntries(files.thermalDir, "thermal_zone", "")) {
    const auto milli = sensors::readInteger(zone + "/temp");
    // A zone with no sensor behind it may say anything (-273 C, or worse): passed over.
    if (milli && firmware::plausibleCelsius(static_cast<double>(*milli) / 1000.0))
      return Temperature{static_cast<double>(*milli) / 1000.0, "thermal_zone" + std::to_string(index)};
  }
  return std::nullopt;
}

std::optional<double> temperatureCelsius(const KernelFiles& files) {
  if (auto reading = temperature(files)) return reading->celsius;
  return std::nullopt;
}

// Returns 0 with a reading, 1 when no source gave one, and 2 for a command that is not served.
// Words after the matched ones are ignored.
int answer(int argc, const char* const* argv, FILE* out, const KernelFiles& files) {
  if (argc >= 3 && std::strcmp(argv[1], "measure_clock") == 0 && std::strcmp(argv[2], "arm") == 0) {
    if (auto hz = armClockHz(files)) {
      std::fprintf(out, "frequency(48)=%lld\n", *hz);
      return 0;
    }
    std::fprintf(out, "frequency(48)=unknown: no cpufreq or /proc/cpuinfo clock\n");
    return 1;
  }
  if (argc >= 2 && std::strcmp(argv[1], "measure_temp") == 0) {
    if (auto celsius = temperatureCelsius(files)) {
      std::fprintf(out, "temp=%.1f'C\n", *celsius);
      return 0;
    }
    std::fprintf(out, "temp=unknown: no thermal zone\n");
    return 1;
  }
  if (argc >= 3 && std::strcmp(argv[1], "--which") == 0 && std::strcmp(argv[2], "measure_temp") == 0) {
    // Runs the same search as measure_temp, so the name printed is that of the source this search
    // settles on.
    const auto reading = temperature(files);
    std::fprintf(out, "measure_temp: %s\n", reading ? reading->source.c_str() : "none");
    return reading ? 0 : 1;
  }
  // What the board's tool says on a board without a power-management chip; the kernel
  // has no source of the core's voltage either.
  if (argc >= 2 && (std::strcmp(argv[1], "pmic_read_adc") == 0 || std::strcmp(argv[1], "measure_volts") == 0)) {
    std::fprintf(out, "error=2 error_msg=\"Command not registered\"\n");
    return 2;
  }
  std::fprintf(out, "error: stand-in vcgencmd knows only 'measure_clock arm' and 'measure_temp'\n");
  return 2;
}

}  // namespace standin
