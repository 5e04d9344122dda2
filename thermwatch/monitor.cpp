#include "monitor.h"

#include "boot_config.h"
#include "console.h"
#include "cpuidc.h"
#include "monitor_options.h"
#include "results_file.h"

#include <unistd.h>

namespace thermwatch {

int runMonitor(int argc, const char* const* argv, const Sources& sources) {
  readOptions(argc, argv);

  outfile = results::open("Thermwatch.txt");
  if (outfile == nullptr) {
    std::puts("Cannot open results file \n");
    return 0;
  }

  cpuidc::local_time();
  console::fileThenConsole(outfile, " Temperature and CPU MHz Measurement\n\n Start at %s\n", cpuidc::timeday);
  console::fileThenConsole(outfile, " Using %d samples at %d second intervals\n\n", passes, seconds);
  console::flushBoth(outfile);
  getMHz(outfile, BootReport::withHeading, sources.bootConfig);
  console::fileThenConsole(outfile, " Seconds\n");
  console::flushBoth(outfile);

  cpuidc::secs = 0;
  getTemperature(sources);
  cpuidc::start_time();
  for (int sample = 0; sample < passes; ++sample) {
    sleep(static_cast<unsigned>(seconds));
    cpuidc::end_time();
    getTemperature(sources);
  }

  cpuidc::local_time();
  console::fileThenConsole(outfile, "\n End at   %s\n", cpuidc::timeday);
  std::printf(" Results also in Thermwatch.txt where temperatures will be\n"
              " slightly different as separate function calls are used.\n");
  console::flushBoth(outfile);
  results::close(outfile);
  outfile = nullptr;
  return results::exitStatus(0);
}

}  // namespace thermwatch
