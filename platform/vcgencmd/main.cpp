#include "firmware_readings.h"
#include "process_setup.h"
#include "results_file.h"

#include <cerrno>

int main(int argc, char** argv) {
  process::prepare();
  const int status = standin::answer(argc, argv, stdout);
  // Its answer is what the monitor records: a lost one must not pass for a reading.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    results::noteFailure("standard output", errno != 0 ? errno : EIO);
    return results::kWriteFailed;
  }
  return status;
}
