// The integer stress test's command line: K KBytes, L log number, P prompt, S seconds.
#pragma once

namespace intstress {

// Examines the first ten arguments after the program name. K and S read the next word
// but leave it to be examined in turn (a number matches no letter); L passes over it.
void readOptions(int argc, const char* const* argv);

// Splits RrunSecs above 10 into passes of about 10 seconds and sets TrunSecs.
void divideTestTime();

}  // namespace intstress
