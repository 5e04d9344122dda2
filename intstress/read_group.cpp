// Read: the area is written and checked once, summed by readData for the test's time,
// the sum compared with the pattern, and every word checked again at the end.
#include "data_area.h"
#include "data_checks.h"
#include "error_report.h"
#include "patterns.h"
#include "settings.h"
#include "test_groups.h"
#include "test_report.h"

#include "cpuidc.h"
#include "results_file.h"

#include <cstring>

namespace intstress {

namespace {

// Sweeps per readData call so that one call lasts about a tenth of a second, which keeps
// the clock reads small against the work.
std::uint32_t calibrateReads() {
  outerLoop = 1;
  cpuidc::start_time();
  readData();
  cpuidc::end_time();
  if (cpuidc::secs <= 0.001) return 100;
  const auto repeats = static_cast<std::uint32_t>(0.1 / cpuidc::secs);
  return repeats < 1 ? 1 : repeats;
}

void generate(int test, const Tamper& tamper) {
  placePatterns();
  writeData();
  if (tamper) tamper(Stage::generated, test, 0);
  checkData();
  if (errors > 0) {
    std::fprintf(outfile, "    ERROR found checking data after generation - Test %d\n", test);
    reportErrors(outfile);
    setErrorMessage();
    results::flush(outfile);
  }
}

void runPass(int test, int pass, std::uint32_t repeats) {
  n1 = 0;
  outerLoop = repeats;
  cpuidc::start_time();
  do {
    readData();
    ++n1;
    cpuidc::end_time();
  } while (cpuidc::secs < RrunSecs);
  n1Count += n1;
  timeCount += cpuidc::secs;
  passLine(pass, test, static_cast<double>(n1) * repeats * millionBytes / cpuidc::secs);
}

// The sum against the pattern, as the eight-digit texts the report shows.
void reportSum(int test, std::uint32_t repeats) {
  char expected[16];
  char computed[16];
  std::snprintf(expected, sizeof expected, "%8.8X", usePattern1);
  std::snprintf(computed, sizeof computed, "%8.8X", calcResult);
  char message[100];
  if (std::strcmp(expected, computed) == 0) {
    std::snprintf(message, sizeof message, " Pattern %8.8X Result OK %10.0f passes", printPattern, repeats * n1Count);
  } else {
    std::snprintf(message, sizeof message, " Pattern %s %c ERROR Was %s", expected, '\t', computed);
    errorp = 1;
  }
  resultLine(test, repeats * millionBytes * n1Count / timeCount, message);
  results::flush(outfile);
}

void endCompare() {
  checkData();
  if (errors > 0) {
    if (errorp == 0) std::fprintf(outfile, " No Errors in Reliability/Speed Test FAILED ON END COMPARE\n");
    reportErrors(outfile);
  } else if (errorp == 1) {
    std::fprintf(outfile, " %lld 4 byte words checked but no errors found\n", useMemKB * 256LL);
  }
  results::flush(outfile);
  if (errors > 0 || errorp == 1) setErrorMessage();
}

}  // namespace

void runReadGroup(const Tamper& tamper) {
  groupHeading(" Read");
  for (int test = 1; test <= 6; ++test) {
    const int row = test - 1;
    startTest();
    printPattern = usePattern1 = pattern1[row];
    usePattern2 = pattern2[row];
    generate(test, tamper);
    if (tamper) tamper(Stage::beforeReads, test, 0);
    const std::uint32_t repeats = calibrateReads();
    startTest();
    for (int pass = 1; pass <= testPasses; ++pass) runPass(test, pass, repeats);
    reportSum(test, repeats);
    endCompare();
  }
  std::fprintf(outfile, "\n");
  groupVerdict();
}

}  // namespace intstress
