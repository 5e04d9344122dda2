#include "storestress_options.h"

#include "settings.h"

#include "option_value.h"

#include <cctype>
#include <cstring>

namespace storestress {

namespace {

constexpr int kLastPosition = 17;

// The value word as a number above 0, or 0 ("%d" reading).
int positive(const char* word) {
  const auto value = options::readDecimal(word);
  return value && *value > 0 ? *value : 0;
}

// The first blank-free word of the text, as "%s" reads it; empty when there is none.
std::string firstWord(const char* text) {
  const char* start = text;
  while (*start != '\0' && std::isspace(static_cast<unsigned char>(*start))) ++start;
  const char* end = start;
  while (*end != '\0' && !std::isspace(static_cast<unsigned char>(*end))) ++end;
  return std::string(start, end);
}

void applyValue(char letter, const char* word) {
  const int value = positive(word);
  switch (letter) {
    case 'F': {
      // An empty word names no directory: left as it was rather than becoming "/".
      const std::string path = firstWord(word);
      if (!path.empty()) {
        filePath = path + "/";
        pathGiven = true;
      }
      break;
    }
    case 'L':
      if (value > 0) testlog = value > 99 ? 0 : value;
      break;
    case 'M':
      if (value > 0) testMins = value;
      break;
    case 'P':
      if (value > 0) {
        patterns = value > kMaxPatterns ? kMaxPatterns : value;
        testMins = testMins * patterns / kMaxPatterns;
      }
      break;
    case 'R':
      if (value > 0) repeats = value;
      break;
    case 'S':
      if (value > 0) repeatTestSecs = value;
      break;
    default: break;
  }
}

}  // namespace

void readOptions(int argc, const char* const* argv) {
  for (int i = 1; i <= kLastPosition && i < argc; ++i) {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(argv[i][0])));
    if (letter == 'C') {
      fileCache = true;
    } else if (letter == 'D') {
      dontRead = true;
    } else if (letter == 'O') {
      listTables = true;
    } else {
      if (i + 1 < argc) applyValue(letter, argv[i + 1]);
      ++i;
    }
  }
}

}  // namespace storestress
