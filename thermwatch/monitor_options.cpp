#include "monitor_options.h"

#include "option_value.h"

#include <cctype>

namespace thermwatch {

int passes = 10;
int seconds = 1;

void readOptions(int argc, const char* const* argv) {
  // Only words 1 and 3 are options, words 2 and 4 their values; the rest is ignored.
  for (int i = 1; i <= 3 && i < argc; i += 2) {
    const auto value = i + 1 < argc ? options::readDecimal(argv[i + 1]) : std::nullopt;
    if (!value || *value <= 0) continue;
    switch (std::toupper(static_cast<unsigned char>(argv[i][0]))) {
      case 'P': passes = *value; break;
      case 'S': seconds = *value; break;
      default: break;
    }
  }
}

}  // namespace thermwatch
