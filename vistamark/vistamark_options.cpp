#include "vistamark_options.h"

#include "run_settings.h"

#include "option_value.h"

#include <cctype>
#include <climits>

namespace vistamark {

namespace {

constexpr int kLastLetterPosition = 5;

}  // namespace

void readOptions(int argc, const char* const* argv) {
  for (int i = 1; i <= kLastLetterPosition && i < argc; i += 2) {
    const auto read = i + 1 < argc ? options::readDecimal(argv[i + 1]) : std::nullopt;
    const int value = read && *read > 0 ? *read : 0;
    switch (std::toupper(static_cast<unsigned char>(argv[i][0]))) {
      case 'R':
        reliabilityTest = 1;
        // R alone keeps 10 s a test, but runs the 15 tests its banner announces.
        maxTests = kReliabilityTests;
        // Four times the minutes, held to what the seconds field can count.
        if (value > 0) maxTime = value > INT_MAX / 4 ? INT_MAX : 4 * value;
        break;
      case 'W':
        if (value > 0) pixWide = value;
        break;
      case 'H':
        if (value > 0) pixHigh = value;
        break;
      default: break;
    }
  }
}

}  // namespace vistamark
