/*
 * Turns the command line into the shared settings and splits the test time into passes.
 * divideTestTime works on the seconds that readOptions leaves, so it has to run second.
 */
#include "intstress_options.h"

#include "option_value.h"
#include "settings.h"

#include <cctype>
#include <climits>

namespace intstress {

namespace {

constexpr int kArgumentsExamined = 10;

// The next word as a number above 0, when there is one.
int positiveValue(int argc, const char* const* argv, int at) {
  // Zero stands for a missing, unreadable or non-positive number; the caller then keeps its
  // present setting.
  if (at + 1 >= argc) return 0;
  const auto value = options::readDecimal(argv[at + 1]);
  return value && *value > 0 ? *value : 0;
}

}  // namespace

void readOptions(int argc, const char* const* argv) {
  for (int i = 1; i <= kArgumentsExamined && i < argc; ++i) {
    const int value = positiveValue(argc, argv, i);
    // An empty argument gives the terminating null here and falls through to default.
    switch (std::toupper(static_cast<unsigned char>(argv[i][0]))) {
      case 'K':
        if (value > 0) useMemKB = value;
        break;
      case 'L':
        if (value > 0) testlog = value;
        if (i + 1 < argc) ++i;
        break;
      case 'P': askForNote = true; break;
      case 'S':
        if (value > 0) RrunSecs = value;
        break;
      default: break;
    }
  }
  if (testlog > 99) testlog = 0;
}

void divideTestTime() {
  if (RrunSecs > 10) {
    // Both casts truncate: 25 seconds become 2 passes of 12, so TrunSecs is 24.
    testPasses = static_cast<int>(static_cast<float>(RrunSecs) / 10.0f);
    RrunSecs = static_cast<int>(static_cast<float>(RrunSecs) / static_cast<float>(testPasses));
  }
  // Single-precision rounding near the int limit could carry the product past it.
  const long long total = static_cast<long long>(RrunSecs) * testPasses;
  TrunSecs = total > INT_MAX ? INT_MAX : static_cast<int>(total);
}

}  // namespace intstress
