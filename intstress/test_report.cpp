/*
 * Holds the sums of the current test and prints its lines. startTest clears the sums, the groups
 * add to them after a pass, and groupVerdict closes a group.
 */
#include "test_report.h"

#include "console.h"
#include "cpuidc.h"
#include "settings.h"
#include "results_file.h"

namespace intstress {

double millionBytes = 0;
long long n1 = 0;
double n1Count = 0;
double timeCount = 0;
std::uint32_t printPattern = 0;

void groupHeading(const char* name) {
  std::fprintf(outfile, "%s\n", name);
  std::puts(name);
  results::flush(outfile);
}

void startTest() {
  n1Count = 0;
  timeCount = 0;
  // For 8 KBytes this is 8 x 1.024 / 1000 = 0.008192.
  millionBytes = useMemKB * 1.024 / 1000;
}

void passLine(int pass, int test, double megabytesPerSec) {
  std::printf(" Log%2d Pass %3d Test%2d of 6, Pattern %8.8X, %4.1f Secs,  %6.0f MB/S\n", testlog, pass, test,
              printPattern, cpuidc::secs, megabytesPerSec);
  std::fflush(stdout);
}

void resultLine(int test, double megabytesPerSec, const char* message) {
  std::fprintf(outfile, " %2d %7.0f MB/sec %s\n", test, megabytesPerSec, message);
}

void groupVerdict() {
  std::printf("\n%s\n\n", errormsg);
  console::flushBoth(outfile);
  // Reset only after printing, so errors of one group do not appear in the next group's verdict.
  clearErrorMessage();
}

}  // namespace intstress
