// What Vistamark --help prints: the synopsis and options of its manual page.
#pragma once

#include <string_view>

namespace vistamark {

std::string_view usage();

}  // namespace vistamark
