// What intstress --help prints: the synopsis and options of its manual page.
#pragma once

#include <string_view>

namespace intstress {

std::string_view usage();

}  // namespace intstress
