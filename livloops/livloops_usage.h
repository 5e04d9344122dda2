// What livloops --help prints: the synopsis and options of its manual page.
#pragma once

#include <string_view>

namespace livloops {

std::string_view usage();

}  // namespace livloops
