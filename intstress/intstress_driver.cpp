#include "intstress_driver.h"

#include "data_area.h"
#include "intstress_options.h"
#include "patterns.h"
#include "settings.h"

#include "boot_config.h"
#include "console.h"
#include "cpuidc.h"
#include "results_file.h"

#include <cstdlib>

namespace intstress {

namespace {

void writeBanner(const char* bootConfig) {
  console::hashBanner(outfile);
  getMHz(outfile, BootReport::plain, bootConfig);
  cpuidc::local_time();
  console::consoleThenFile(outfile, "  Integer Stress Test %s %s\n", version, cpuidc::timeday);
  console::consoleThenFile(outfile, "   %d KBytes Cache or RAM Space, %d Seconds Per Test, 12 Tests\n\n", useMemKB,
                           TrunSecs);
  console::flushBoth(outfile);
}

bool allocateArea(unsigned long long limit) {
  const auto bytes = areaBytes(useMemKB, limit);
  xx = bytes ? static_cast<std::uint32_t*>(std::malloc(*bytes)) : nullptr;
  // checkData sets the block count, but the very first write comes before any check:
  // without this it would write nothing and the first test would fail on a sound board.
  mempasses = useMemKB * 8LL;
  return xx != nullptr;
}

// The closing note: one line typed by the user, added to the results file as read.
void addNote(FILE* input) {
  std::printf("\n Type additional information to include in %s - Press Enter\n", logfile);
  std::fflush(stdout);
  char line[1024];
  if (std::fgets(line, sizeof line, input) != nullptr) std::fprintf(outfile, " Additional information - %s\n", line);
}

void writeEnd(FILE* input) {
  cpuidc::local_time();
  std::fprintf(outfile, "\n                   End at %s\n", cpuidc::timeday);
  std::printf("\n                    End at %s\n", cpuidc::timeday);
  std::fprintf(outfile, "\n");
  console::flushBoth(outfile);
  if (askForNote) addNote(input);
  console::flushBoth(outfile);
}

}  // namespace

int runIntstress(int argc, const char* const* argv, const Seams& seams) {
  readOptions(argc, argv);
  divideTestTime();
  fillPatterns();
  std::snprintf(logfile, sizeof logfile, "logInt%d.txt", testlog);
  outfile = results::open(logfile);
  if (outfile == nullptr) {
    std::puts(" Cannot open results file \n");
    console::pressEnter(seams.input);
    return 0;
  }
  cpuidc::getDetails();
  writeBanner(seams.bootConfig);

  int status = 0;
  if (allocateArea(seams.areaLimit)) {
    runWriteReadGroup(seams.tamper);
    runReadGroup(seams.tamper);
    std::free(xx);
    xx = nullptr;
    writeEnd(seams.input);
  } else {
    std::puts(" ERROR WILL EXIT");
    console::pressEnter(seams.input);
    status = 1;
  }
  results::close(outfile);
  outfile = nullptr;
  return results::exitStatus(status);
}

}  // namespace intstress
