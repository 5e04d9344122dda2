// Reading an option's number word the way "%d" does, without its undefined overflow.
#pragma once

#include <optional>

namespace options {

// Leading blanks, an optional sign, then decimal digits; anything after them is ignored.
// No digits gives no value; a number beyond the int range is clamped to it.
std::optional<int> readDecimal(const char* text);

}  // namespace options
