// Everything the session's reports say, gathered once: the request, the board, what ran,
// the verdict, the timeline and the throttling attribution. The console verdict,
// summary.json, samples.csv and report.svg are all written from it.
#pragma once

#include "judge/board_identity.h"
#include "judge/cooling.h"
#include "session/run_session.h"
#include "programs/request.h"
#include "judge/timeline.h"
#include "judge/verdict.h"

#include <optional>
#include <string>
#include <vector>

namespace boardsuite {

inline constexpr const char* kSummaryFile = "summary.json";
inline constexpr const char* kSamplesFile = "samples.csv";
inline constexpr const char* kReportFile = "report.svg";
// Held by the session that uses the results folder.
inline constexpr const char* kLockFile = "boardsuite.lock";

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

struct SessionReport {
  Request request;
  BoardIdentity board;
  SessionRecord record;
  Verdict verdict;
  std::vector<TimelineSample> samples;
  std::vector<ClockFall> falls;
  std::vector<Stretch> stretches;
  std::vector<Stretch> gaps;  // of the monitor's samples or the sampler's answers
  bool throttlingAvailable = false;
  std::optional<unsigned> lastThrottle;  // the last answer of the firmware
  std::optional<double> peakCelsius;
  int minArmMHz = 0;  // 0 when no sample measured the clock
  int maxArmMHz = 0;
  Phases phases;
  CoolingFigures cooling;
  // The report files that could not be written, by path, in the order they were tried.
  std::vector<std::string> unwritten;
};

LoadThrottling loadThrottling(const std::vector<ThrottleReading>& throttle, const Phases& phases, int interval);
LoadThrottling loadThrottling(const SessionReport& report);
// writeFailed: a report or live file could not be written (said on standard error).
Outcome outcome(const SessionReport& report, bool writeFailed = false);

// Fills what the reports say of the timeline (clock falls, throttled stretches, the last
// answer, the peak temperature, the clock's range) from its samples and the firmware's
// throttling answers.
void summariseTimeline(SessionReport& report, const std::vector<ThrottleReading>& throttle, int interval);

SessionReport makeReport(const Request& request, const BoardIdentity& board, SessionRecord record);

// The verdict as the console shows it (fixed-width lines).
std::string verdictText(const SessionReport& report);
// Its cooling figures' lines.
std::string coolingText(const SessionReport& report);
// The verdict's one word, as the console's last line, summary.json and the report say it.
std::string verdictWord(const SessionReport& report);
// The console's last line: " Verdict: WORD: its reasons".
std::string verdictLine(const SessionReport& report, bool writeFailed = false);
// The exit status the verdict gives.
int verdictStatus(const SessionReport& report, bool writeFailed = false);

// exitStatus: the status the process ends with; -1 for the verdict's.
std::string summaryJson(const SessionReport& report, int exitStatus = -1);
std::string samplesCsv(const SessionReport& report);
std::string reportSvg(const SessionReport& report);

// The status the process ends with, from the verdict's (status): a sound verdict's 0
// becomes 3 where a report file (report.unwritten), a live output or another write
// (anotherFailed) failed.
int endStatus(const SessionReport& report, int status, bool anotherFailed = false);

// Writes the three files into the results folder, each whole or not at all (a written
// copy replaces the old one only when complete). summary.json, the record other tools
// read, takes its room first and is put in place last. Each file that cannot be written
// is said on standard error ("boardsuite: cannot write PATH: reason") and added to
// report.unwritten, and the others are still tried; the summary names them and records
// the status the process ends with (endStatus of exitStatus). False when one could not
// be written.
bool writeReportFiles(SessionReport& report, int exitStatus);
// One such file, by way of path.partial made anew beside it (never through a symbolic
// link, nor onto a file of someone else's): 0, or the errno value of what failed.
int writeWholeFile(const std::string& path, const std::string& text);
// writeWholeFile of folder/name, its failure said once (results::noteFailure).
bool writeWhole(const std::string& folder, const char* name, const std::string& text);

// "2026-12-22T07:50:11Z" for a moment of the session.
std::string utcText(std::time_t start, double secondsLater = 0);

}  // namespace boardsuite
