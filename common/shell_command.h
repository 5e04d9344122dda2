// Outside commands started through the system shell, and waited for.
#pragma once

#include <string>

namespace shell {

// The text as one shell word: unchanged when it holds only safe characters, else quoted.
std::string quoted(const std::string& text);

// Runs the command through the shell after flushing the console, so the command's own
// output lands after what the program has printed. The exit status is returned.
int run(const std::string& command);

}  // namespace shell
