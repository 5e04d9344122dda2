// emberfloat1 / emberfloat2 as the front-end runs them, and their log<L>.txt read back:
// title, the Using line (minutes, so passes), one line per pass ending Yes or No, the End
// line, the no-calculation message and the list of the first unexpected words.
#include "programs/programs.h"

#include <cstdio>

namespace boardsuite {

namespace {

constexpr const char* kBurninTitle = "    Emberfloat ";
// Turns minutes into passes both ways: for the passes asked and for the minutes read back from the
// log.
constexpr int kPassesPerMinute = 4;

}  // namespace

// Builds the command line and ties it to its reader. K and S are passed only when above zero,
// otherwise the program gets no such option; L picks the log, so its number must match the one in
// resultsFile.
ProgramRun burninRun(const BurninSettings& settings, int log) {
  ProgramRun run;
  run.program = settings.program;
  run.label = settings.program + " L" + std::to_string(log);
  run.load = "burnin";
  run.log = log;
  if (settings.kwords > 0) run.args.insert(run.args.end(), {"K", std::to_string(settings.kwords)});
  run.args.insert(run.args.end(), {"L", std::to_string(log), "M", std::to_string(settings.minutes)});
  if (settings.section > 0) run.args.insert(run.args.end(), {"S", std::to_string(settings.section)});
  run.resultsFile = "log" + std::to_string(log) + ".txt";
  run.readyText = "Results  Same\n";
  run.titleText = kBurninTitle;
  run.passesAsked = settings.minutes * kPassesPerMinute;
  run.read = readBurninLog;
  return run;
}

ProgramResult readBurninLog(const std::string& text, int passesAsked) {
  ProgramResult result;
  result.unit = "MFLOPS";
  result.passesExpected = passesAsked;
  const Lines lines = splitLines(lastRun(text, kBurninTitle));
  bool inErrorList = false;
  for (const std::string& line : lines.complete) {
    if (startsWith(line, kBurninTitle)) {
      result.started = true;
      continue;
    }
    int minutes = 0;
    // The starred fields are skipped and not counted, so a match returns 1. The caller's count
    // goes first; without one, 2 minutes in the log give 2 * 4 = 8 passes.
    if (std::sscanf(line.c_str(), " Using %*d KBytes, %*d Operations Per Word, For Approximately %d Minutes",
                    &minutes) == 1) {
      result.passesExpected = passesAsked > 0 ? passesAsked : minutes * kPassesPerMinute;
      continue;
    }
    // Stands before the error list's branch, which swallows the lines that reach it: an End line
    // after the list is still seen.
    if (contains(line, "End at ")) {
      result.complete = true;
      continue;
    }
    if (startsWith(line, " ERROR - At least one first result of 0.999999")) {
      ++result.errors;
      result.errorLines.push_back(trimmed(line));
      continue;
    }
    if (startsWith(line, " First Unexpected Results")) {
      inErrorList = true;
      continue;
    }
    // From the list's heading on, no line is read as a pass, even one that begins with numbers.
    // Ten error lines at most are kept, counting those stored before the list.
    if (inErrorList) {
      if (contains(line, " word ") && result.errorLines.size() < 10) result.errorLines.push_back(trimmed(line));
      continue;
    }
    int pass = 0, words = 0, ops = 0, sweeps = 0, used = 0;
    double seconds = 0, mflops = 0;
    // sscanf does not count %n in its result, so used above zero shows that the match got as far
    // as the verdict text.
    if (std::sscanf(line.c_str(), "%d %d %d %d %lf %lf %n", &pass, &words, &ops, &sweeps, &seconds, &mflops, &used) ==
            6 &&
        used > 0) {
      const std::string verdict = trimmed(line.substr(static_cast<std::size_t>(used)));
      const bool same = verdict.size() >= 3 && verdict.compare(verdict.size() - 3, 3, "Yes") == 0;
      const bool differ = verdict.size() >= 2 && verdict.compare(verdict.size() - 2, 2, "No") == 0;
      if (!same && !differ) continue;
      result.passes.push_back({seconds, mflops, same});
      // A differing pass stays in the list with its speed and adds one error, so it counts towards
      // the passes expected.
      if (differ) ++result.errors;
    }
  }
  if (!result.started) {
    result.problems.push_back("no burn-in title line");
  } else if (!result.complete) {
    result.problems.push_back("ends after pass " + std::to_string(result.passes.size()) + " of " +
                              std::to_string(result.passesExpected) + ", without its End line" +
                              (lines.cutShort ? " (the last line is cut short)" : ""));
    // Set only when the last line is whole. After a cut line judgeCopy keeps the problem, even for
    // a copy stopped at the length.
    result.endLineMissing = !lines.cutShort;
  } else if (result.passesExpected > 0 && static_cast<int>(result.passes.size()) != result.passesExpected) {
    result.problems.push_back("holds " + std::to_string(result.passes.size()) + " passes of " +
                              std::to_string(result.passesExpected));
  }
  return result;
}

}  // namespace boardsuite
