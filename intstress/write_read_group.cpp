// Write/Read: each iteration swaps the two patterns, rewrites the area and checks it;
// a pass ends after its time or at the first check that finds errors.
#include "data_area.h"
#include "data_checks.h"
#include "error_report.h"
#include "patterns.h"
#include "settings.h"
#include "test_groups.h"
#include "test_report.h"

#include "cpuidc.h"

#include <utility>

namespace intstress {

namespace {

void runPass(int test, int pass, const Tamper& tamper) {
  n1 = 0;
  cpuidc::start_time();
  do {
    std::swap(usePattern1, usePattern2);
    placePatterns();
    writeData();
    if (tamper) tamper(Stage::written, test, pass);
    checkData();
    ++n1;
    cpuidc::end_time();
  } while (cpuidc::secs < RrunSecs && errors == 0);
  n1Count += n1;
  timeCount += cpuidc::secs;
  passLine(pass, test, n1 * 2 * millionBytes / cpuidc::secs);
}

}  // namespace

void runWriteReadGroup(const Tamper& tamper) {
  std::fprintf(outfile, " Write/Read\n");
  std::puts(" Write/Read");
  std::fflush(outfile);
  for (int test = 1; test <= 6; ++test) {
    const int row = test + 5;
    startTest();
    // Swapped before every write, so the first write puts pattern1 in the first places.
    usePattern2 = pattern1[row];
    printPattern = pattern1[row];
    usePattern1 = pattern2[row];
    for (int pass = 1; pass <= testPasses; ++pass) runPass(test, pass, tamper);

    char message[100];
    if (errors > 0) {
      char first[16];
      std::snprintf(first, sizeof first, "%8.8X", usePattern1);
      std::snprintf(message, sizeof message, " Pattern %s  ERROR", first);
    } else {
      std::snprintf(message, sizeof message, " Pattern %8.8X Result OK %10.0f passes", printPattern, n1Count);
    }
    resultLine(test, 2 * millionBytes * n1Count / timeCount, message);
    if (errors > 0) {
      reportErrors(outfile);
      setErrorMessage();
    }
    std::fflush(outfile);
  }
  groupVerdict();
}

}  // namespace intstress
