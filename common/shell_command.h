// Outside commands started through the system shell, and waited for. What they say on
// standard error goes nowhere (the programs' consoles show only their own lines), and an
// ending signal that comes while one runs ends it too.
#pragma once

#include <string>

namespace shell {

// The text as one shell word: unchanged when it holds only safe characters, else quoted.
std::string quoted(const std::string& text);

// Runs the command through the shell after flushing the console, so the command's own
// output lands after what the program has printed. The exit status is returned (-1 when
// the shell could not be started).
int run(const std::string& command);

// Runs the command and returns what it printed on standard output.
std::string capture(const std::string& command);

}  // namespace shell
