// Writing one report line to both outputs, and the wait for Enter after a start-up failure.
#pragma once

#include <cstdio>

namespace console {

// The same visible text to the console and then to the results file.
__attribute__((format(printf, 2, 3))) void consoleThenFile(FILE* file, const char* format, ...);
// The same visible text to the results file and then to the console.
__attribute__((format(printf, 2, 3))) void fileThenConsole(FILE* file, const char* format, ...);

// Flushes the results file (when open, checked) and the console, so an interrupted run
// keeps its lines.
void flushBoth(FILE* file);

// The hash line that opens the stress programs' banners: an empty line, the line and an
// empty line, on the console and in the results file alike.
void hashBanner(FILE* file);

// Prints the line " Press Enter" and waits for one character; end of input counts as Enter.
void pressEnter(FILE* in = stdin);

}  // namespace console
