// Timing and system identification shared by every program of the suite.
#include "cpuidc.h"

#include <cstring>

namespace cpuidc {

char timeday[30];
struct timespec tp1;
double theseSecs;
double startSecs;
double secs;
char configdata[2][kConfigRowBytes];
FILE* info;

void local_time(std::time_t when) {
  const std::tm* local = std::localtime(&when);
  const char* text = local != nullptr ? std::asctime(local) : nullptr;
  // asctime has no text for years past 9999; keep the line's shape all the same.
  std::strncpy(timeday, text != nullptr ? text : "??? ??? ?? ??:??:?? ????\n", sizeof timeday - 1);
}

void local_time() { local_time(std::time(nullptr)); }

double realClock() {
  clock_gettime(CLOCK_REALTIME, &tp1);
  return static_cast<double>(tp1.tv_sec) + static_cast<double>(tp1.tv_nsec) / 1e9;
}

ClockReading clockReading = realClock;

void getSecs() { theseSecs = clockReading(); }

void start_time() {
  getSecs();
  startSecs = theseSecs;
}

void end_time() {
  getSecs();
  secs = theseSecs - startSecs;
}

namespace {

// Copies a message with its terminator to the start of a row; the rest of the row stays.
void putMessage(char* row, const char* message) { std::memcpy(row, message, std::strlen(message) + 1); }

// Reads up to one row of raw bytes; returns false when the file cannot be opened.
bool readRow(const char* path, char* row, const char* cannotOpen, const char* noData) {
  info = std::fopen(path, "r");
  if (info == nullptr) {
    putMessage(row, cannotOpen);
    return false;
  }
  std::size_t got = std::fread(row, 1, kConfigRowBytes, info);
  std::fclose(info);
  info = nullptr;
  if (got == 0) putMessage(row, noData);
  return true;
}

}  // namespace

int getDetails(const char* cpuinfoPath, const char* versionPath) {
  if (!readRow(cpuinfoPath, configdata[0], " Cannot open /proc/cpuinfo\n", " No data read from /proc/cpuinfo\n"))
    return 1;
  if (!readRow(versionPath, configdata[1], " Cannot open /proc/version\n", " No data read from /proc/version\n"))
    return 1;
  return 0;
}

}  // namespace cpuidc
