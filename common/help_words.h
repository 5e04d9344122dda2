// The words every program answers before anything else: a first word --help or -h
// prints the program's usage, --version the suite's version, and the program ends
// without touching a file or starting anything. No program has an option letter that
// such a word could select, so every other command line runs as it always did.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace help {

// "NAME (boardsuite) VERSION": one form for every program of the suite.
std::string versionLine(std::string_view program);

// When argv[1] is exactly --help, -h or --version: the usage or the version line on
// out, and the status to end with (0, or results::kWriteFailed when out could not be
// written, said once on standard error). Any other command line: none, and nothing is
// written.
std::optional<int> answer(int argc, const char* const* argv, std::string_view program, std::string_view usage,
                          FILE* out = stdout);

}  // namespace help
