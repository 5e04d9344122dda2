// compare/: sessions side by side, read back from their reports through summary.json's
// field names.
//
// boardsuite compare: several sessions' results folders side by side. Each session's
// summary.json and samples.csv are read back; a folder that cannot be read whole is
// named and left out, and the rest are compared: a table on the console, compare.csv,
// and compare.svg with every session's temperature and clock on one time axis, aligned
// at the start of its load, its power (a panel per source: the board's, the processor's)
// and its input volts with its limit where any session measured them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace boardsuite {

inline constexpr const char* kCompareSvgFile = "compare.svg";
inline constexpr const char* kCompareCsvFile = "compare.csv";

struct ComparedStage {
  std::string stage;
  std::string unit;
  std::optional<double> medianSpeed;  // over all its copies' passes
  std::optional<double> held;
};

struct ComparedSample {
  double at = 0;  // seconds from the start of the load
  std::optional<double> celsius;
  int armMHz = 0;
  // None where not measured, and in a session from before these readings.
  std::optional<double> watts;
  std::optional<double> inputVolts;
};

// A card check's figures: the class speeds' medians (none where not measured), its class,
// and what its fill read back whole of what it wrote.
struct ComparedCard {
  std::optional<double> sequentialWrite, sequentialRead;  // MB/s
  std::optional<double> randomWrite, randomRead;          // IOPS
  std::string grade;  // "A2", "A1", "below A1"; empty where not measured
  bool filled = false;
  std::optional<double> okBytes, writtenBytes;
  bool genuine = false;
  bool stopped = false;
};

struct ComparedSession {
  std::string folder;
  std::string label;  // given to the run, else the folder's name
  std::string board;
  std::string machine;  // uname's, where the summary gives it
  bool deviceTree = false;  // its model the device tree's
  std::string command;
  std::string verdict;
  bool throttlingAvailable = false;
  bool cooldownPhase = false;
  std::optional<double> idleC, peakC, peakAtSeconds, steadyC, firstThrottleSeconds, fullClockShare, cooldownSeconds;
  bool peakFlat = false;  // the load's temperature never above the warmest reading at rest
  double loadStart = 0;   // on the session's clock: where every moment shown counts from
  // The power at its peak under the load and what it was read from (summary.json's
  // power.source: the power-management chip's rails for the whole board, RAPL's package
  // counter for the processor alone; empty where not named).
  std::optional<double> wattsPeak;
  std::string powerSource;
  // The input: at rest, its lowest under the load with its moment (as the summary keeps
  // it, from the session's start), the sag between them, --min-input-volts and the load's
  // seconds below it.
  std::optional<double> inputVoltsIdle, inputVoltsMin, inputVoltsMinAt, inputVoltsSag, minInputVolts,
      secondsBelowLimit;
  // The verdict's first reason, where it gave any.
  std::string firstReason;
  // The kernel's log: none in a summary from before it was read, else whether it was,
  // and each class it had lines of with their count.
  std::optional<bool> kernelRead;
  std::vector<std::pair<std::string, long long>> kernelClasses;
  std::vector<ComparedStage> stages;
  std::vector<ComparedSample> samples;
  // Where the session ran a card check.
  std::optional<ComparedCard> card;
};

struct LoadedSessions {
  std::vector<ComparedSession> sessions;
  std::vector<std::string> leftOut;  // "<folder>: why", one per folder left out
};

// A session from its folder, or why it cannot be compared.
std::optional<ComparedSession> loadSession(const std::string& folder, std::string& why);
LoadedSessions loadSessions(const std::vector<std::string>& folders);

std::string compareTable(const std::vector<ComparedSession>& sessions);
std::string compareCsv(const std::vector<ComparedSession>& sessions);
std::string compareSvg(const std::vector<ComparedSession>& sessions);

// The whole subcommand: its exit status (0 compared, 2 nothing left to compare, 3 a file
// could not be written).
int runCompare(const std::vector<std::string>& folders, const std::string& out);

}  // namespace boardsuite
