// Stopwatch on the real-time clock, the date text and the raw identification texts
// from /proc. State is process-wide: programs read timeday, secs and configdata directly.
#pragma once

#include <cstdio>
#include <ctime>

namespace cpuidc {

inline constexpr int kConfigRowBytes = 1024;

extern char timeday[30];
extern struct timespec tp1;
extern double theseSecs;
extern double startSecs;
extern double secs;
extern char configdata[2][kConfigRowBytes];
extern FILE* info;

// Sets timeday to the asctime form of the local time (24 characters and a newline).
void local_time();
// The same for a given calendar time; the programs use the clock, tests a fixed moment.
void local_time(std::time_t when);

// The stopwatch's clock in seconds: the real-time clock unless a test scripts it.
using ClockReading = double (*)();
double realClock();
extern ClockReading clockReading;

void getSecs();
void start_time();
void end_time();

// Fills configdata with the first 1024 bytes of each file, or a message in their place.
// Returns 0 when both files opened, 1 otherwise.
int getDetails(const char* cpuinfoPath = "/proc/cpuinfo", const char* versionPath = "/proc/version");

}  // namespace cpuidc
