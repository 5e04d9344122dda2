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
#include "results_file.h"

#include <algorithm>
#include <utility>

namespace intstress {

namespace {

// The last failing check of the current test. A pass ends at its first failing check and
// the next pass starts afresh, so a clean later pass must not hide what was found.
struct FailedCheck {
  bool seen = false;
  std::uint32_t firstPattern = 0;
  long long errors = 0;
  int errord = 0;
  std::uint32_t sbdata[kErrorsRecorded] = {};
  std::uint32_t isdata[kErrorsRecorded] = {};
  long long errword[kErrorsRecorded] = {};
};

FailedCheck failed;

void keepFailedCheck() {
  failed.seen = true;
  failed.firstPattern = usePattern1;
  failed.errors = errors;
  failed.errord = errord;
  std::copy_n(sbdata, kErrorsRecorded, failed.sbdata);
  std::copy_n(isdata, kErrorsRecorded, failed.isdata);
  std::copy_n(errword, kErrorsRecorded, failed.errword);
}

// Puts the kept check back where the error report reads it.
void restoreFailedCheck() {
  errors = failed.errors;
  errord = failed.errord;
  std::copy_n(failed.sbdata, kErrorsRecorded, sbdata);
  std::copy_n(failed.isdata, kErrorsRecorded, isdata);
  std::copy_n(failed.errword, kErrorsRecorded, errword);
}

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
  if (errors > 0) keepFailedCheck();
  n1Count += n1;
  timeCount += cpuidc::secs;
  passLine(pass, test, n1 * 2 * millionBytes / cpuidc::secs);
}

}  // namespace

void runWriteReadGroup(const Tamper& tamper) {
  groupHeading(" Write/Read");
  for (int test = 1; test <= 6; ++test) {
    const int row = test + 5;
    startTest();
    // Swapped before every write, so the first write puts pattern1 in the first places.
    usePattern2 = pattern1[row];
    printPattern = pattern1[row];
    usePattern1 = pattern2[row];
    failed = FailedCheck{};
    for (int pass = 1; pass <= testPasses; ++pass) runPass(test, pass, tamper);

    char message[100];
    if (failed.seen) {
      restoreFailedCheck();
      char first[16];
      std::snprintf(first, sizeof first, "%8.8X", failed.firstPattern);
      std::snprintf(message, sizeof message, " Pattern %s  ERROR", first);
    } else {
      std::snprintf(message, sizeof message, " Pattern %8.8X Result OK %10.0f passes", printPattern, n1Count);
    }
    resultLine(test, 2 * millionBytes * n1Count / timeCount, message);
    if (failed.seen) {
      reportErrors(outfile);
      setErrorMessage();
    }
    results::flush(outfile);
  }
  groupVerdict();
}

}  // namespace intstress
