// What storestress --help prints: the synopsis and options of its manual page.
#pragma once

#include <string_view>

namespace storestress {

std::string_view usage();

}  // namespace storestress
