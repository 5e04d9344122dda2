#include "burnin_options.h"

#include "burnin_state.h"
#include "option_value.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>

namespace emberfloat {

namespace {

// Four passes to the minute. The pass count and the minutes figure of the banner
// (loopsecs x passes) must both stay within 32 bits, so a larger count is clamped to
// the largest multiple of four that fits.
int timesFour(int count) {
  const int most = INT_MAX / std::max(loopsecs, 1) / 4;
  return std::min(count, most) * 4;
}

int opsPerWord(int kernelSection) {
  switch (kernelSection) {
    case 1: return 2;
    case 2: return 8;
    default: return 32;
  }
}

}  // namespace

void readOptions(int argc, const char* const* argv) {
  const int examined = std::min(argc - 1, kMostArguments);
  for (int i = 1; i <= examined; ++i) {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(argv[i][0])));
    const bool known = letter == 'K' || letter == 'L' || letter == 'M' || letter == 'S';
    if (!known || i == examined) continue;  // a letter without a value is skipped alone
    const int n = options::readDecimal(argv[++i]).value_or(0);
    switch (letter) {
      case 'K':
        if (n >= 1) words = std::min(n, kMostThousands) * 1000;
        break;
      case 'L':
        if (n > 0) testlog = n;
        break;
      case 'M':
        // An M with any value word multiplies: M 0 turns the passes held so far into minutes.
        if (n > 0) passes = n;
        passes = timesFour(passes);
        break;
      case 'S':
        if (n > 0) section = n;
        break;
    }
  }
  if (testlog > 99) testlog = 0;
  if (section > 3) section = 3;
}

void deriveRunValues() {
  // About 16 million word updates per runTests call, at least one sweep.
  repeats = std::max(16000000 / words, 1);
  opwd = opsPerWord(section);
  size_x = words * 4;
  std::snprintf(testcpu, sizeof testcpu, "test%d", testlog);
  std::snprintf(logfile, sizeof logfile, "log%d.txt", testlog);
}

}  // namespace emberfloat
