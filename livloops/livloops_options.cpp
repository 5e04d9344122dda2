/*
 * Scans the words for option letters, takes the word after each as its value, changes the shared
 * run state only for S and returns the log number to the caller.
 */
#include "livloops_options.h"

#include "run_state.h"

#include "option_value.h"

#include <cctype>

namespace livloops {

namespace {

constexpr int kLastOptionPosition = 5;
constexpr int kMostSeconds = 60;

}  // namespace

int readOptions(int argc, const char* const* argv) {
  int logNumber = 0;
  int i = 1;
  while (i <= kLastOptionPosition && i < argc) {
    const int letter = std::toupper(static_cast<unsigned char>(argv[i][0]));
    if ((letter != 'L' && letter != 'S') || i + 1 >= argc) {
      ++i;
      continue;
    }
    const int value = options::readDecimal(argv[i + 1]).value_or(0);
    if (letter == 'L') {
      // A value of 0 or below leaves an earlier L in force, while 100 sets the number back to 0.
      if (value > 0) logNumber = value > 99 ? 0 : value;
    } else if (value >= 1) {
      reliability = 1;
      runSecs = value > kMostSeconds ? kMostSeconds : value;
    }
    i += 2;
  }
  return logNumber;
}

}  // namespace livloops
