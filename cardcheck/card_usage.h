// cardcheck's --help text.
#pragma once

#include <string_view>

namespace cardcheck {

std::string_view usage();

}  // namespace cardcheck
