// The processor package's power from the RAPL energy counter
// (<sysfs>/class/powercap/intel-rapl:0/energy_uj, in microjoules, also on AMD's Zen): the
// energy used between two readings over the time between them. The counter wraps at
// max_energy_range_uj; a reading taken after a wrap counts across it. It is the package's
// power, not the board's. The caller gives each reading's time (seconds on any steady
// clock), so the reader keeps only the previous count and its time.
#pragma once

#include "sysfs_files.h"

#include <optional>
#include <string>

namespace sensors {

class PackagePower {
 public:
  static constexpr const char* kName = "RAPL package";
  static constexpr const char* kUnit = "W";

  explicit PackagePower(const std::string& sysfs = kSysfsRoot);

  // The counter could be read when the reader was made (it is root's alone on recent kernels).
  bool available() const { return available_; }
  const std::string& counter() const { return counter_; }
  // Why it is not available, as the console says it: the counter is there but root's
  // alone, or there is none.
  std::string whyNot() const;
  bool refused() const { return refused_; }
  // Watts since the previous reading, taken at the given time; none for the first, and
  // none where the counter or the times make no sound figure (the next one counts from here).
  std::optional<Reading> read(double seconds);

 private:
  std::string counter_;
  std::optional<long long> range_;
  bool available_ = false;
  bool refused_ = false;  // there, but not ours to read
  std::optional<std::pair<long long, double>> previous_;
};

}  // namespace sensors
