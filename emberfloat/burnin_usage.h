// What emberfloat1 and emberfloat2 --help print: the synopsis and options of their
// manual page, with the program's own name and default kernel section.
#pragma once

#include <string>
#include <string_view>

namespace emberfloat {

std::string usage(std::string_view program, int defaultSection);

}  // namespace emberfloat
