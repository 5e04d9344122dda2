// The session's one outcome: its word (PASS, PASS-THROTTLED, FAIL, INTERRUPTED), the
// reasons that go with it and the exit status, decided in one place from the copies'
// verdict, the load's throttling, --fail-on, --max-temp, --min-input-volts and the
// interruption.
#pragma once

#include "judge/judged_session.h"

#include <string>
#include <vector>

namespace boardsuite {

// The firmware's flags over the session. The verdict counts what was set now during the
// load: the idle phase is the board at rest before it, and the cool-down the heat of the
// load ebbing away, both measured and drawn but not judged. Under-voltage is the
// exception: seen in any phase, now or since boot, the supply sagged.
struct LoadThrottling {
  double seconds = 0;          // of the load with any now-flag set (an interval per answer)
  double flagSeconds[4] = {};  // per flag, bits 0-3
  unsigned nowBits = 0;        // every now-flag seen during the load
  bool underVoltageSeen = false;
  bool underVoltageNow = false;  // its now-bit at some answer, not only since boot
  bool read = false;        // some answer of the load gave the flags
  double unmeasured = 0;    // seconds of the load no answer stands for (a gap, an answer without flags)
};

// The session's outcome: its word, the words that go with it, and the exit status. The
// verdict's status wins: FAIL is 1 (2 where the run could not be made), INTERRUPTED 130;
// a file that could not be written makes only a PASS's (or PASS-THROTTLED's) 0 into 3.
struct Outcome {
  std::string word;  // PASS, PASS-THROTTLED, FAIL, INTERRUPTED
  std::vector<std::string> reasons;
  int exitStatus = 0;
};

inline constexpr int kInterrupted = 130;
// Beside a pass whose samples hold no temperature at all.
inline constexpr const char* kTemperatureNotMeasured = "the temperature not measured: no sensor gave a reading";

LoadThrottling loadThrottling(const std::vector<ThrottleReading>& throttle, const Phases& phases, int interval);
LoadThrottling loadThrottling(const SessionReport& report);
// Seconds of the load no monitor sample gave a temperature for: its gaps, the time after
// a monitor that ended, a sample without a reading (each stands for an interval).
double loadTemperatureUnmeasured(const SessionReport& report);
// writeFailed: a report or live file could not be written (said on standard error).
Outcome outcome(const SessionReport& report, bool writeFailed = false);

// "8:00" for the load's length; "0:25 measured, 0:20 not measured" where answers are missing.
std::string ofTheLoad(const SessionReport& report, const LoadThrottling& load);
// The verdict's one word, as the console's last line, summary.json and the report say it.
std::string verdictWord(const SessionReport& report);
// The exit status the verdict gives.
int verdictStatus(const SessionReport& report, bool writeFailed = false);

// The status the process ends with, from the verdict's (status): a sound verdict's 0
// becomes 3 where a report file (report.unwritten), a live output or another write
// (anotherFailed) failed.
int endStatus(const SessionReport& report, int status, bool anotherFailed = false);

}  // namespace boardsuite
