// Cardlog.txt read back from the latest run's title line: the device, the class speeds,
// the fill's plan, steps and block counts, and how the run ended.
#include "judge/card_log.h"

#include "programs/result_text.h"

#include "card_lines.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace boardsuite {

namespace {

// The text after prefix, where line starts with it.
bool after(const std::string& line, const char* prefix, std::string& rest) {
  // A match may leave rest empty, where the line is the prefix alone. Without a match rest is
  // untouched, so readLine can try prefix after prefix with the same string.
  if (!startsWith(line, prefix)) return false;
  rest = line.substr(std::string(prefix).size());
  return true;
}

// Finds the figure or appends an empty one, so a run's line and the median's line meet in one
// entry whichever comes first. The unit stays the one first given. The reference points into the
// vector and a later push_back may move it: use it at once.
CardFigure& figureNamed(CardRecord& card, const std::string& name, const std::string& unit) {
  for (CardFigure& figure : card.figures)
    if (figure.name == name) return figure;
  card.figures.push_back({name, unit, {}, std::nullopt, std::nullopt, std::nullopt});
  return card.figures.back();
}

// "sequential write 14.23 MB/s": the figure's name, its value and unit.
bool figureWords(const std::string& words, std::string& name, double& value, std::string& unit) {
  // False also where the unit is neither of the two known, and by then name, value and unit may
  // have been written: read them only after true.
  for (const char* known : {card::kSequentialWrite, card::kSequentialRead, card::kRandomWrite, card::kRandomRead}) {
    const std::string prefix = std::string(known) + " ";
    if (!startsWith(words, prefix)) continue;
    // Fifteen characters and the terminator; a longer word is cut there and then fails the unit
    // test below.
    char said[16] = {};
    if (std::sscanf(words.c_str() + prefix.size(), "%lf %15s", &value, said) != 2) return false;
    name = known;
    unit = said;
    return unit == "MB/s" || unit == "IOPS";
  }
  return false;
}

// False unless both numbers are there; bytes may have been set all the same.
bool bytesAndSpeed(const std::string& words, std::uint64_t& bytes, double& mbs) {
  return std::sscanf(words.c_str(), "%" SCNu64 " bytes, %lf MB/s", &bytes, &mbs) == 2;
}

// The first prefix that fits takes the line, so one that begins another must be tested after it; a
// line that fits none is passed over. Numbers are scanned into locals and copied once the scan has
// succeeded, so a malformed line leaves the record's figures as they were.
void readLine(const std::string& line, CardRecord& card) {
  std::string rest;
  std::uint64_t a = 0, b = 0, c = 0, d = 0, e = 0;
  double mbs = 0;
  int files = 0;
  if (after(line, card::kTitle, rest)) {
    card.started = true;
    card.folder = rest;
  } else if (after(line, card::kTag, rest)) {
    card.tag = rest;
  } else if (after(line, card::kDevice, rest)) {
    card.device = rest;
  } else if (after(line, card::kDirectIo, rest)) {
    // Set to false by any other words; it stays empty only where the line is absent.
    card.direct = rest == card::kDirectUsed;
  } else if (after(line, card::kRemoved, rest)) {
    card.removedStale = rest;
  } else if (after(line, card::kSpeedFile, rest)) {
    if (std::sscanf(rest.c_str(), "%" SCNu64, &a) == 1) card.speedFileBytes = a;
    card.speedFileShort = contains(rest, card::kSpeedShort);
    card.phase = "speeds";
  } else if (after(line, card::kSpeedRun, rest)) {
    int run = 0;
    int used = 0;
    std::string name, unit;
    double value = 0;
    // %n gives the characters consumed and isn't counted in the result, so 1 means the run's
    // number was read. In "2: random read 1500 IOPS" used becomes 3 and the words start at
    // "random"; without the ": " it stays 0 and the line is dropped.
    if (std::sscanf(rest.c_str(), "%d: %n", &run, &used) == 1 && used > 0 &&
        figureWords(rest.substr(static_cast<std::size_t>(used)), name, value, unit))
      figureNamed(card, name, unit).runs.push_back(value);
    card.phase = "speeds";
  } else if (after(line, card::kSpeed, rest)) {
    std::string name, unit;
    double median = 0, least = 0, most = 0;
    if (figureWords(rest, name, median, unit)) {
      CardFigure& figure = figureNamed(card, name, unit);
      figure.median = median;
      // Min and max are set as a pair or not at all; the median stands without them.
      const std::size_t open = rest.find(" (min ");
      if (open != std::string::npos && std::sscanf(rest.c_str() + open, " (min %lf, max %lf)", &least, &most) == 2) {
        figure.min = least;
        figure.max = most;
      }
    }
  } else if (after(line, card::kFill, rest)) {
    // Set before the scan, so a plan that can't be read still counts as a fill, with its sizes
    // left at 0.
    card.filled = true;
    card.phase = "fill write";
    // The two forms differ in one word, margin or limit. A scan for the wrong one stops there, and
    // the second scan sets the numbers again from the start.
    if (std::sscanf(rest.c_str(), "card %" SCNu64 " bytes, free %" SCNu64 " bytes, margin %" SCNu64
                                  " bytes, filling %" SCNu64 " bytes in %d files",
                    &a, &b, &c, &d, &files) == 5) {
      card.marginBytes = c;
    } else if (std::sscanf(rest.c_str(), "card %" SCNu64 " bytes, free %" SCNu64 " bytes, limit %" SCNu64
                                         " bytes, filling %" SCNu64 " bytes in %d files",
                           &a, &b, &c, &d, &files) == 5) {
      card.limitBytes = c;
    } else {
      return;
    }
    card.cardBytes = a;
    card.freeBytes = b;
    card.plannedBytes = d;
    card.plannedFiles = files;
    card.progressOf = d;
  } else if (after(line, card::kFillWriteProgress, rest) || after(line, card::kFillReadProgress, rest)) {
    card.phase = startsWith(line, card::kFillWriteProgress) ? "fill write" : "fill read";
    if (std::sscanf(rest.c_str(), "%" SCNu64 " of %" SCNu64 " bytes, %lf MB/s", &a, &b, &mbs) == 3) {
      card.progressBytes = a;
      card.progressOf = b;
      card.progressMBs = mbs;
    }
  } else if (after(line, card::kFillWriteEnded, rest)) {
    const std::size_t colon = rest.find(": ");
    if (std::sscanf(rest.c_str(), "%" SCNu64, &a) == 1) card.writtenBytes = a;
    // The reason is what follows the first ": ", or the whole text without one. Once it is set,
    // later write steps no longer raise writtenBytes.
    card.writeEnded = colon == std::string::npos ? rest : rest.substr(colon + 2);
  } else if (after(line, card::kFillWrite, rest) || after(line, card::kFillRead, rest)) {
    const bool write = startsWith(line, card::kFillWrite);
    if (!bytesAndSpeed(rest, a, mbs)) return;
    // Each line gives its own step's bytes; the record keeps the bytes done at its end.
    std::vector<CardFillStep>& steps = write ? card.writeSteps : card.readSteps;
    // Two lines of 1000000000 bytes each become steps at 1000000000 and 2000000000; whoever needs
    // a step's own bytes subtracts the step before.
    a += steps.empty() ? 0 : steps.back().bytes;
    steps.push_back({a, mbs});
    card.phase = write ? "fill write" : "fill read";
    if (write && card.writeEnded.empty()) card.writtenBytes = std::max(card.writtenBytes, a);
    card.progressBytes = a;
    card.progressMBs = mbs;
    // The read checks what the write put there.
    if (!write && card.writtenBytes > 0) card.progressOf = card.writtenBytes;
  } else if (after(line, card::kFillBlocks, rest)) {
    // All five counts or none: blocksCounted is what lets cardWhole believe the zeros.
    if (std::sscanf(rest.c_str(),
                    "ok %" SCNu64 ", changed %" SCNu64 ", corrupted %" SCNu64 ", overwritten %" SCNu64
                    ", unreadable %" SCNu64,
                    &a, &b, &c, &d, &e) == 5) {
      card.blocksCounted = true;
      card.okBlocks = a;
      card.changedBlocks = b;
      card.corruptedBlocks = c;
      card.overwrittenBlocks = d;
      card.unreadableBlocks = e;
    }
  } else if (after(line, card::kFillFirstFailed, rest)) {
    // Optional because 0 is a real position, the fill's start.
    if (std::sscanf(rest.c_str(), "%" SCNu64, &a) == 1) card.firstFailedBytes = a;
  } else if (after(line, card::kFillWraps, rest)) {
    if (std::sscanf(rest.c_str(), "%" SCNu64, &a) == 1) card.wrapsBytes = a;
  } else if (after(line, card::kFiles, rest)) {
    card.files = rest;
  } else if (line == card::kStopped) {
    card.stopped = true;
  } else if (after(line, card::kRefused, rest)) {
    card.refused = rest;
  } else if (line == card::kEnd) {
    card.complete = true;
    card.phase = "done";
  }
}

}  // namespace

// Takes the complete lines only, so a number cut off mid-write is not read as a smaller one.
CardRecord readCardLog(const std::string& text) {
  CardRecord card;
  for (const std::string& line : splitLines(lastRun(text, card::kTitle)).complete) readLine(line, card);
  return card;
}

// False until the counts were read. okBlocks is not looked at, so a count of no blocks at all
// passes as whole, and callers that word it must look for that.
bool cardWhole(const CardRecord& card) {
  return card.blocksCounted && card.changedBlocks == 0 && card.corruptedBlocks == 0 && card.overwrittenBlocks == 0 &&
         card.unreadableBlocks == 0;
}

ProgramResult readCardResult(const std::string& text, int /*passesAsked: the card decides*/) {
  const CardRecord card = readCardLog(text);
  const Lines lines = splitLines(lastRun(text, card::kTitle));
  ProgramResult result;
  result.unit = "MB/s";
  result.started = card.started;
  result.complete = card.complete;
  // Each gigabyte of the fill's write, then of its read, at its own speed; a step whose
  // blocks are not yet checked is sound until the count says otherwise.
  const bool whole = !card.blocksCounted || cardWhole(card);
  // The running total starts again at 0 for the read, which counts its bytes from the fill's start
  // as the write did.
  for (const auto* steps : {&card.writeSteps, &card.readSteps}) {
    std::uint64_t before = 0;
    for (const CardFillStep& step : *steps) {
      // The step's own megabytes: a step to 2000000000 after one to 1000000000, at 20 MB/s, is
      // 1000 MB in 50 seconds. The min keeps the unsigned difference from going below 0, and a
      // step of speed 0 gives no pass, as its time can't be worked out.
      const double mbytes = static_cast<double>(step.bytes - std::min(before, step.bytes)) / 1e6;
      if (step.mbPerSecond > 0) result.passes.push_back({mbytes / step.mbPerSecond, step.mbPerSecond, whole});
      before = step.bytes;
    }
  }
  // One problem at most, the first that applies: a refused run is not also blamed for lacking its
  // end line.
  if (!card.started) {
    result.problems.push_back("no cardcheck title line");
  } else if (!card.refused.empty()) {
    result.problems.push_back("says: " + std::string(card::kRefused) + card.refused);
  } else if (!card.complete) {
    result.problems.push_back(std::string(card.stopped ? "says: " + std::string(card::kStopped) + ", " : "") +
                              "ends without its End of check line" +
                              (lines.cutShort ? " (the last line is cut short)" : ""));
    // Only where neither a cut last line nor a stop explains the missing end.
    result.endLineMissing = !lines.cutShort && !card.stopped;
  }
  return result;
}

}  // namespace boardsuite
