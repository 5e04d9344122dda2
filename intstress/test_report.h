// The measurement state of the current test and its report lines, shared by both groups.
#pragma once

#include <cstdint>

namespace intstress {

extern double millionBytes;  // size of the area in millions of bytes
extern long long n1;         // iterations of the current pass
extern double n1Count;       // iterations over the passes of the test
extern double timeCount;     // seconds over the passes of the test
extern std::uint32_t printPattern;

// The group's name as a line of its own on both outputs.
void groupHeading(const char* name);

// Clears the sums of a test and sizes it from useMemKB.
void startTest();

// The console line of a pass that has just ended (secs is its time).
void passLine(int pass, int test, double megabytesPerSec);

// The results-file line of a test.
void resultLine(int test, double megabytesPerSec, const char* message);

// The console verdict of a group; the next group starts from "No Errors Detected".
void groupVerdict();

}  // namespace intstress
