/*
 * Decides whether the run may write at all: it forms the file names, finds the target folder and
 * compares the device's free space with the size of the four files. It needs outfile open and
 * Mbytes already computed, and each refusal is told on the console and in the results file.
 */
#include "startup_checks.h"

#include "data_files.h"
#include "settings.h"

#include "console.h"

#include <string>
#include <sys/statvfs.h>
#include <unistd.h>

namespace storestress {

namespace {

constexpr double kMB = 1048576.0;
constexpr double kMarginMB = 10.0;

// The folder whose device is checked; empty when it cannot be determined.
std::string storageLocation() {
  if (pathGiven) {
    console::consoleThenFile(outfile, " Selected File Path: \n %s\n", filePath.c_str());
    return filePath;
  }
  char current[4096];
  if (getcwd(current, sizeof current) == nullptr) {
    std::puts(" Current Directory Path not available");
    std::fprintf(outfile, " Current Directory Path not available\n");
    // The empty result makes checkStorage stop before it calls statvfs.
    return {};
  }
  console::consoleThenFile(outfile, " Current Directory Path: \n %s\n", current);
  return current;
}

// Returns false so that a failed check can report and leave in one statement.
bool stop(const char* message) {
  std::puts(message);
  std::fprintf(outfile, "%s\n", message);
  console::flushBoth(outfile);
  return false;
}

}  // namespace

bool checkStorage() {
  if (!formFileNames()) return stop(" File Path too long for the data file names - Exit");
  const std::string location = storageLocation();
  struct statvfs device{};
  // Never the statistics of some other folder than the one the files would go to.
  if (location.empty() || statvfs(location.c_str(), &device) != 0) return stop(" Free Disk Space not available - Exit");

  // statvfs counts f_blocks and f_bfree in units of f_frsize; doubles keep the products from
  // overflowing.
  const double fragment = static_cast<double>(device.f_frsize);
  const double total = fragment * static_cast<double>(device.f_blocks) / kMB;
  const double free = fragment * static_cast<double>(device.f_bfree) / kMB;
  console::consoleThenFile(outfile, " Total MB %7.0f, Free MB %7.0f, Used MB %7.0f\n", total, free, total - free);
  console::flushBoth(outfile);
  // With 16 repeats of 164 patterns a file takes 164 MB, so at least 666 MB must be free.
  if (free - 4 * Mbytes < kMarginMB) {
    std::puts(" Exit - Not Enough Free Space\n");
    std::fprintf(outfile, " Exit - Not Enough Free Space\n\n");
    console::flushBoth(outfile);
    return false;
  }
  return true;
}

}  // namespace storestress
