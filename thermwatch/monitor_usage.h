// What Thermwatch --help prints: the synopsis and options of its manual page.
#pragma once

#include <string_view>

namespace thermwatch {

std::string_view usage();

}  // namespace thermwatch
