#include "firmware_readings.h"
#include "process_setup.h"
#include "results_file.h"
#include "sysfs_files.h"

#include <cerrno>

int main(int argc, char** argv) {
  process::prepare();
  // The sensor files below another root, where the tests name one.
  standin::KernelFiles files;
  if (const std::string root = sensors::sysfsRoot(); root != sensors::kSysfsRoot) {
    files.cpufreqDir = root + "/devices/system/cpu/cpu0/cpufreq";
    files.thermalDir = root + "/class/thermal";
    files.sysfsRoot = root;
  }
  const int status = standin::answer(argc, argv, stdout, files);
  // Its answer is what the monitor records: a lost one must not pass for a reading.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    results::noteFailure("standard output", errno != 0 ? errno : EIO);
    return results::kWriteFailed;
  }
  return status;
}
