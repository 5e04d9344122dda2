/*
 * Turns a running energy count into watts by keeping one earlier count and its time between calls.
 * The constructor settles the paths, the wrap range and whether the counter can be read; read()
 * then needs two good calls before it gives a figure.
 */
#include "package_power.h"

#include "power_bounds.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace sensors {

namespace {

// A package drawing more is a counter's junk, or two wraps in one interval.
constexpr double kMostPackageWatts = 5000;

}  // namespace

PackagePower::PackagePower(const std::string& sysfs) {
  const std::string zone = sysfs + "/class/powercap/intel-rapl:0";
  counter_ = zone + "/energy_uj";
  if (const auto range = readInteger(zone + "/max_energy_range_uj"); range && *range > 0) range_ = range;
  const auto count = readInteger(counter_);
  available_ = count && *count >= 0 && (!range_ || *count <= *range_);
  if (!available_ && !count) {
    // Never waiting on a FIFO put in its place.
    const int fd = open(counter_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // errno speaks of this open only when it failed, hence the test of fd first.
    refused_ = fd < 0 && (errno == EACCES || errno == EPERM);
    if (fd >= 0) close(fd);
  }
}

std::string PackagePower::whyNot() const {
  if (available_) return "";
  if (refused_) return "RAPL's energy counter is root's alone: run as root to measure the package's power";
  return "no RAPL counter";
}

std::optional<Reading> PackagePower::read(double seconds) {
  const auto count = readInteger(counter_);
  const auto previous = previous_;
  // Dropped before the checks, so after a bad count the next good one starts afresh instead of
  // spanning the gap.
  previous_.reset();
  if (!count || *count < 0 || (range_ && *count > *range_)) return std::nullopt;
  previous_ = {*count, seconds};
  if (!previous || seconds <= previous->second) return std::nullopt;
  long long used = *count - previous->first;
  if (used < 0) {
    if (!range_) return std::nullopt;
    // With a range of 1000, going from 900 to 100 gives -800 + 1000 = 200.
    used += *range_;
  }
  const double watts = static_cast<double>(used) / 1e6 / (seconds - previous->second);
  if (watts > kMostPackageWatts || !soundWatts(watts)) return std::nullopt;
  return Reading{kName, watts};
}

}  // namespace sensors
