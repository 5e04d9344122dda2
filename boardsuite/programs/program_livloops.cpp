// livloops as the front-end runs it (reliability mode, so that every repetition's
// checksum is compared), and LoopsLog<L>.txt read back: the title, the start of each of
// the three parts with its date, the checksum differences, the End of test line. The
// file holds no speed per part; the console's ratings of each part give it.
#include "programs/programs.h"

#include <cstdio>
#include <ctime>
#include <optional>
#include <set>
#include <utility>

namespace boardsuite {

namespace {

constexpr const char* kLivloopsTitle = " Livermore Loops Benchmark ";
constexpr const char* kEnd = "End of test ";
constexpr int kParts = 3;

// The programs' date text, "Tue Dec 22 09:18:36 2026", as seconds; none when it is not one.
std::optional<double> dateSeconds(const std::string& text) {
  std::tm parts{};
  const std::string date = trimmed(text);
  const char* rest = strptime(date.c_str(), "%a %b %d %H:%M:%S %Y", &parts);
  if (rest == nullptr || *rest != '\0') return std::nullopt;
  parts.tm_isdst = -1;
  const std::time_t when = std::mktime(&parts);
  if (when == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<double>(when);
}

}  // namespace

ProgramRun loopsRun(const LoopsSettings& settings, int log) {
  ProgramRun run;
  run.program = "livloops";
  run.label = "livloops L" + std::to_string(log);
  run.load = "loops";
  run.passesDiffer = true;  // its parts run different kernels
  run.log = log;
  run.args = {"L", std::to_string(log), "S", std::to_string(settings.seconds)};
  run.resultsFile = "LoopsLog" + std::to_string(log) + ".txt";
  // Its first console line after the title is written; it lists no boot settings.
  run.readyText = "Calculating outer loop overhead\n";
  run.titleText = kLivloopsTitle;
  run.passesAsked = kParts;
  run.read = readLivloopsLog;
  run.readConsole = readLivloopsConsole;
  return run;
}

ProgramResult readLivloopsLog(const std::string& text, int /*passesAsked: always three parts*/) {
  ProgramResult result;
  result.unit = "MFLOPS";
  result.passesExpected = kParts;
  const Lines lines = splitLines(lastRun(text, kLivloopsTitle));
  std::vector<std::optional<double>> partStarts;
  std::optional<double> end;
  // A kernel of a part whose checksum was not the standard one, or changed between
  // repetitions: one failed check, however many repetitions it took.
  std::set<std::pair<int, int>> failed;
  bool reliability = false;
  for (const std::string& line : lines.complete) {
    if (startsWith(line, kLivloopsTitle)) {
      result.started = true;
      continue;
    }
    if (startsWith(line, " Reliability test ")) {
      reliability = true;
      continue;
    }
    int part = 0, kernel = 0, used = 0;
    if (std::sscanf(line.c_str(), " Part %d of 3 start at %n", &part, &used) == 1 && used > 0) {
      partStarts.push_back(dateSeconds(line.substr(static_cast<std::size_t>(used))));
      continue;
    }
    if (const auto at = line.find(kEnd); at != std::string::npos) {
      result.complete = true;
      end = dateSeconds(line.substr(at + std::char_traits<char>::length(kEnd)));
      continue;
    }
    // This build gives the standard checksums bit for bit on every processor, so a
    // non-standard first repetition is as wrong as one that changed later.
    if (std::sscanf(line.c_str(), " Section %d Test %d", &part, &kernel) == 2 &&
        (contains(line, " Different result ") || contains(line, " Non-standard result "))) {
      failed.insert({part, kernel});
      if (result.errorLines.size() < 10) result.errorLines.push_back(trimmed(line));
    }
  }
  result.errors = static_cast<int>(failed.size());
  // A part is a pass once the next one, or the end, has started: it lasted until then.
  for (std::size_t p = 0; p < partStarts.size(); ++p) {
    const std::optional<double> until = p + 1 < partStarts.size() ? partStarts[p + 1] : end;
    if (p + 1 == partStarts.size() && !result.complete) break;
    Pass pass;
    if (partStarts[p] && until && *until >= *partStarts[p]) pass.seconds = *until - *partStarts[p];
    for (const auto& kernel : failed) pass.sound = pass.sound && kernel.first != static_cast<int>(p) + 1;
    result.passes.push_back(pass);
  }
  if (!result.started) {
    result.problems.push_back("no livloops title line");
  } else if (!result.complete) {
    result.problems.push_back("ends after part " + std::to_string(result.passes.size()) + " of " +
                              std::to_string(kParts) + ", without its End of test line" +
                              (lines.cutShort ? " (the last line is cut short)" : ""));
  } else if (!reliability) {
    result.problems.push_back("holds no reliability run: its repetitions were not compared");
  } else if (static_cast<int>(result.passes.size()) != kParts) {
    result.problems.push_back("holds " + std::to_string(result.passes.size()) + " parts of " +
                              std::to_string(kParts));
  }
  return result;
}

void readLivloopsConsole(const std::string& console, ProgramResult& result) {
  std::vector<std::optional<double>> ratings(kParts);
  int part = 0;
  for (const std::string& line : splitLines(console).complete) {
    // The run's own ratings over all three parts follow; they are no part's.
    if (trimmed(line) == "Overall") break;
    int calibrating = 0;
    if (std::sscanf(line.c_str(), "Calibrating part %d of 3", &calibrating) == 1) {
      part = calibrating;
      continue;
    }
    double mean = 0;
    if (part >= 1 && part <= kParts && std::sscanf(line.c_str(), " Geometric Mean%lf", &mean) == 1)
      ratings[static_cast<std::size_t>(part - 1)] = mean;
  }
  for (std::size_t p = 0; p < result.passes.size() && p < ratings.size(); ++p) {
    if (ratings[p]) {
      result.passes[p].speed = *ratings[p];
    } else {
      result.problems.push_back("its console shows no ratings of part " + std::to_string(p + 1));
    }
  }
}

}  // namespace boardsuite
