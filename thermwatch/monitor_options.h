// Thermwatch's command line: P samples, S seconds, in positions 1 and 3.
#pragma once

namespace thermwatch {

extern int passes;   // samples taken after the first one
extern int seconds;  // pause between samples

// Applies the options to passes and seconds; values must be above 0 to count.
void readOptions(int argc, const char* const* argv);

}  // namespace thermwatch
