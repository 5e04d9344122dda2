/*
 * Parses by hand, gathering the magnitude in a wider type and applying the sign last.
 */
#include "option_value.h"

#include <cctype>
#include <climits>

namespace options {

std::optional<int> readDecimal(const char* text) {
  if (text == nullptr) return std::nullopt;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (std::isspace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (!std::isdigit(*p)) return std::nullopt;
  long long magnitude = 0;
  for (; std::isdigit(*p); ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    // Capping after each digit stops long input from overflowing, and the extra 1 keeps
    // -2147483648 exact; a positive 2147483648 is lowered to INT_MAX below.
    if (magnitude > static_cast<long long>(INT_MAX) + 1) magnitude = static_cast<long long>(INT_MAX) + 1;
  }
  long long value = negative ? -magnitude : magnitude;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

}  // namespace options
