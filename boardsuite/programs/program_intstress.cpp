// intstress as the front-end runs it, and logInt<L>.txt read back: the banner's seconds
// per test, one line per test with its MB/sec and message, the error blocks, the End line.
#include "programs/programs.h"

#include <cstdio>

namespace boardsuite {

namespace {

constexpr const char* kIntstressTitle = "  Integer Stress Test ";
constexpr int kTests = 12;

}  // namespace

ProgramRun intstressRun(const MemorySettings& settings, int log) {
  ProgramRun run;
  run.program = "intstress";
  run.label = "intstress L" + std::to_string(log);
  run.load = "memory";
  run.passesDiffer = true;  // twelve tests, each its own work
  run.log = log;
  run.args = {"K", std::to_string(settings.kbytes), "S", std::to_string(settings.seconds), "L", std::to_string(log)};
  run.resultsFile = "logInt" + std::to_string(log) + ".txt";
  run.readyText = " Tests\n";
  run.titleText = kIntstressTitle;
  run.passesAsked = kTests;
  run.read = readIntstressLog;
  return run;
}

ProgramResult readIntstressLog(const std::string& text, int /*passesAsked: always twelve tests*/) {
  ProgramResult result;
  result.unit = "MB/s";
  result.passesExpected = kTests;
  const Lines lines = splitLines(lastRun(text, kIntstressTitle));
  int secondsPerTest = 0;
  for (const std::string& line : lines.complete) {
    if (startsWith(line, kIntstressTitle)) {
      result.started = true;
      continue;
    }
    if (std::sscanf(line.c_str(), " %*d KBytes Cache or RAM Space, %d Seconds Per Test", &secondsPerTest) == 1) continue;
    if (contains(line, "End at ")) {
      result.complete = true;
      continue;
    }
    long long checked = 0, found = 0;
    // Each failed check of the area leaves one such block.
    if (std::sscanf(line.c_str(), " %lld 4 byte words checked and %lld errors found", &checked, &found) == 2) {
      if (found > 0) ++result.errors;
      continue;
    }
    const bool said = contains(line, "FAILED ON END COMPARE") || contains(line, "ERROR found checking data");
    if (said && result.errorLines.size() < 10) result.errorLines.push_back(trimmed(line));
    int test = 0, used = 0;
    double speed = 0;
    if (std::sscanf(line.c_str(), " %d %lf MB/sec %n", &test, &speed, &used) == 2 && used > 0) {
      const bool wrong = contains(line, "ERROR");
      // A wrong Read sum is a check of its own, beside the end compare's block.
      if (contains(line, "ERROR Was")) ++result.errors;
      if (wrong && result.errorLines.size() < 10) result.errorLines.push_back(trimmed(line));
      result.passes.push_back({static_cast<double>(secondsPerTest), speed, !wrong});
    }
  }
  if (!result.started) {
    result.problems.push_back("no intstress title line");
  } else if (!result.complete) {
    result.problems.push_back("ends after test " + std::to_string(result.passes.size()) + " of " +
                              std::to_string(kTests) + ", without its End line" +
                              (lines.cutShort ? " (the last line is cut short)" : ""));
    result.endLineMissing = !lines.cutShort;
  } else if (static_cast<int>(result.passes.size()) != kTests) {
    result.problems.push_back("holds " + std::to_string(result.passes.size()) + " tests of " + std::to_string(kTests));
  }
  return result;
}

}  // namespace boardsuite
