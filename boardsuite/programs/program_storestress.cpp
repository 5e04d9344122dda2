// storestress as the front-end runs it, and IOlog<L>.txt read back: the separator that
// starts a run, the write phase's total, the main reading phase's progress lines, the
// repeat read's count, the fault lines, the verdict and the End of test line.
#include "programs/programs.h"

#include <algorithm>
#include <cstdio>

namespace boardsuite {

namespace {

const std::string kSeparator = " " + std::string(63, '#');
constexpr int kFiles = kStorageDataFiles;
constexpr int kAllPatterns = 164;
constexpr int kDefaultRepeats = 16;
constexpr double kDefaultMinutes = 2.0;

// A failed write ends the line that names the file (" File 2   20.00 MB  Error writing
// file"); the other faults start a line of their own.
bool isFault(const std::string& line) {
  int pass = 0, file = 0;
  return std::sscanf(line.c_str(), " Pass%d file szzztestz%d word", &pass, &file) == 2 ||
         startsWith(line, " Wrong File Read ") || startsWith(line, " Error reading file") ||
         contains(line, " Error writing file") || startsWith(line, " Cannot open data file for ");
}

// The start-up checks that end a run before it writes anything.
bool isStop(const std::string& line) {
  const std::string words = trimmed(line);
  // The size test makes sure that something stands before the ending, and keeps the subtraction
  // from wrapping on short lines.
  return words == "Exit - Not Enough Free Space" ||
         (words.size() > 7 && words.compare(words.size() - 7, 7, " - Exit") == 0);
}

}  // namespace

// Each repeat of a pattern adds 64 KB to a file: 16 repeats of all 164 patterns make 164 MB. The
// cast comes first, so that small files keep their fraction: 1 repeat of 8 patterns is 0.5 MB.
double storageFileMbytes(const StorageSettings& settings) {
  const int patterns = settings.patterns > 0 ? std::min(settings.patterns, kAllPatterns) : kAllPatterns;
  const int repeats = settings.repeats > 0 ? settings.repeats : kDefaultRepeats;
  return static_cast<double>(repeats) * patterns * 64 / 1024;
}

double storageReadingMinutes(const StorageSettings& settings) {
  // A given time counts unscaled, in step with storageRun, which passes M after P. Only the
  // default shrinks with the patterns: 41 of 164 make 0.5 minutes.
  if (settings.minutes > 0) return settings.minutes;
  const int patterns = settings.patterns > 0 ? std::min(settings.patterns, kAllPatterns) : kAllPatterns;
  return kDefaultMinutes * patterns / kAllPatterns;
}

std::string storageDataFile(const std::string& folder, int log, int n) {
  return folder + "/ztestz" + std::to_string(log) + std::to_string(n);
}

ProgramRun storageRun(const StorageSettings& settings, int log) {
  ProgramRun run;
  run.program = "storestress";
  run.label = "storestress L" + std::to_string(log);
  run.load = "storage";
  run.passesDiffer = true;  // each pass writes its own pattern
  run.log = log;
  if (!settings.folder.empty()) run.args.insert(run.args.end(), {"F", settings.folder});
  // P before M: a pattern count scales the minimum time given before it.
  if (settings.patterns > 0) run.args.insert(run.args.end(), {"P", std::to_string(settings.patterns)});
  if (settings.repeats > 0) run.args.insert(run.args.end(), {"R", std::to_string(settings.repeats)});
  if (settings.minutes > 0) run.args.insert(run.args.end(), {"M", std::to_string(settings.minutes)});
  if (settings.blockSeconds > 0) run.args.insert(run.args.end(), {"S", std::to_string(settings.blockSeconds)});
  run.args.insert(run.args.end(), {"L", std::to_string(log)});
  if (settings.cached) run.args.push_back("C");
  run.resultsFile = "IOlog" + std::to_string(log) + ".txt";
  // After the boot settings listing, before any data file is written.
  run.readyText = ", Used MB ";
  run.titleText = kSeparator;
  run.endStatus = 1;
  run.read = readStorestressLog;
  return run;
}

ProgramResult readStorestressLog(const std::string& text, int /*passesAsked: as long as the device takes*/) {
  ProgramResult result;
  result.unit = "MB/s";
  const Lines lines = splitLines(lastRun(text, kSeparator));
  double fileMbytes = 0;
  int readPasses = 0;
  double readMinutes = 0;
  bool faultSincePass = false;
  std::vector<std::string> stops;
  const auto addPass = [&](double seconds, double mbytes) {
    // Nothing to rate where the clock saw no time pass (tiny files).
    if (seconds > 0) result.passes.push_back({seconds, mbytes / seconds, !faultSincePass});
    faultSincePass = false;
  };
  for (const std::string& line : lines.complete) {
    if (startsWith(line, kSeparator)) {
      result.started = true;
      continue;
    }
    double mbytes = 0, minutes = 0, seconds = 0, total = 0;
    int passes = 0, files = 0, kbytes = 0;
    if (std::sscanf(line.c_str(), " File size%lf MB x", &mbytes) == 1) {
      fileMbytes = mbytes;
    } else if (std::sscanf(line.c_str(), " Total %lf seconds, Elapsed %lf seconds", &total, &seconds) == 2) {
      addPass(seconds, kFiles * fileMbytes);
    } else if (contains(line, "Start Reading") || contains(line, "Start Cached Reading")) {
      readPasses = 0;
      readMinutes = 0;
    } else if (std::sscanf(line.c_str(), " Read passes %d x %d Files x %lf MB in %lf minutes", &passes, &files,
                           &mbytes, &minutes) == 4) {
      addPass((minutes - readMinutes) * 60, (passes - readPasses) * files * mbytes);
      readPasses = passes;
      readMinutes = minutes;
    } else if (std::sscanf(line.c_str(), " %d read passes of %dKB blocks in %lf minutes", &passes, &kbytes,
                           &minutes) == 3) {
      addPass(minutes * 60, passes * (kbytes / 1024.0));
    } else if (isFault(line)) {
      ++result.errors;
      faultSincePass = true;
      if (result.errorLines.size() < 10) result.errorLines.push_back(trimmed(line));
    } else if (startsWith(line, " ERRORS found during reading tests")) {
      result.errors = std::max(result.errors, 1);
    } else if (contains(line, "End of test ")) {
      result.complete = true;
    } else if (isStop(line)) {
      stops.push_back(trimmed(line));
    }
  }
  if (!result.started) {
    result.problems.push_back("no storestress separator line");
  } else if (!stops.empty()) {
    result.problems.push_back("says: " + stops.front());
  } else if (!result.complete) {
    result.problems.push_back("ends after pass " + std::to_string(result.passes.size()) +
                              ", without its End of test line" +
                              (lines.cutShort ? " (the last line is cut short)" : ""));
    result.endLineMissing = !lines.cutShort;
  }
  return result;
}

}  // namespace boardsuite
