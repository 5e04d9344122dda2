#include "session/live_status.h"

#include "judge/card_log.h"
#include "judge/cooling.h"
#include "judge/throttle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace boardsuite {

// Only the four lowest bits count: 0x5 gives "under-voltage, throttled", while 0x50000 gives "ok".
std::string throttleNowWords(unsigned bits) {
  static const char* const names[] = {"under-voltage", "capped", "throttled", "soft limit"};
  std::string words;
  for (unsigned bit = 0; bit < 4; ++bit)
    if ((bits >> bit) & 1u) words += (words.empty() ? "" : ", ") + std::string(names[bit]);
  return words.empty() ? "ok" : words;
}

namespace {

// The loads by a word of their own, short enough for one line with all four.
const char* loadTag(const std::string& load) {
  if (load == "burnin") return "cpu";
  if (load == "memory") return "mem";
  if (load == "storage") return "disk";
  if (load == "graphics") return "gpu";
  // Points into the caller's string, so the result must not outlive it.
  return load.c_str();
}

// Where the line must be shortened, whole parts are left out, the least wanted first: the
// time elapsed, the stage's number, the fan, the units, each load's speed (the last
// started first), a card check's speed, the throttling words, the board's watts and its
// input volts (a supply check runs for these, so they outlast the loads' words), the
// clock, the temperature, a card check's bytes done and its phase (what a card session
// is run for), the time left and the stage. What is kept is always the top of this order, so nothing
// stands on the line without all that ranks above it.
//
// The essentials down to the volts want about 50 columns in a mix; a narrower terminal
// (40 columns) keeps as many of them as fit, in the same order, and one too narrow for
// even the stage's name an empty line: a word cut, or a line that wraps (and is then never
// replaced), would say less than none. The verdict, the results and a plain console
// (--status-every) still say every reading.
enum Rank : int {
  kStage,
  kLeft,
  kCardPhase,  // a card check's phase and bytes done: what its session is run for
  kCardDone,
  kTemperature,
  kClock,
  kVolts,
  kWatts,
  kThrottle,
  kCardSpeed,
  kSpeed,  // the first load's; the next ones' after it
  kUnits = kSpeed + 16,
  kFan,
  kStageNumber,
  kElapsed,
};

struct Part {
  std::string text;
  int rank;
  int group;  // one space within a group, two between groups
};

std::string joined(const std::vector<Part>& parts) {
  std::string line;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool sameGroup = i > 0 && parts[i].group == parts[i - 1].group;
    line += (i == 0 || sameGroup ? " " : "  ") + parts[i].text;
  }
  return line;
}

}  // namespace

void putSpeeds(StatusView& view, const std::vector<LoadSpeed>& loads) {
  view.speed.reset();
  view.loads.clear();
  if (loads.size() == 1 && loads.front().load == view.stage)
    view.speed = StageSpeed{loads.front().speed, loads.front().unit};
  else
    view.loads = loads;
}

std::string statusLine(const StatusView& view, std::size_t width) {
  std::vector<Part> parts;
  int group = 0;
  char text[128];
  const auto add = [&](const std::string& words, int rank) { parts.push_back({words, rank, group}); };
  if (view.phase == "load" && !view.stage.empty()) {
    add(view.stage, kStage);
    std::snprintf(text, sizeof text, "(%d of %d)", view.stageNumber, view.stageCount);
    add(text, kStageNumber);
  } else {
    add(view.phase == "cooldown" ? "cool-down" : view.phase, kStage);
  }
  ++group, add(minutesText(view.elapsed) + " elapsed", kElapsed);
  ++group, add(minutesText(view.remaining) + " left", kLeft);
  if (view.celsius)
    std::snprintf(text, sizeof text, "%.1f C", *view.celsius);
  else
    std::snprintf(text, sizeof text, "-- C");
  ++group, add(text, kTemperature);
  if (view.armMHz > 0)
    std::snprintf(text, sizeof text, "%d MHz", view.armMHz);
  else
    std::snprintf(text, sizeof text, "-- MHz");
  ++group, add(text, kClock);
  // In the reports' words.
  ++group, add(view.throttlingMeasured && view.throttle ? throttleNowWords(*view.throttle) : std::string(kNotAvailable),
               kThrottle);
  // One group, each reading only where the board gives it.
  ++group;
  const auto reading = [&](const std::optional<double>& value, const char* format, int rank) {
    if (!value) return;
    std::snprintf(text, sizeof text, format, *value);
    add(text, rank);
  };
  reading(view.inputVolts, "%.2f V", kVolts);
  reading(view.boardWatts, "%.1f W", kWatts);
  reading(view.fanRpm, "%.0f rpm", kFan);
  if (view.card) {
    const CardView& card = *view.card;
    ++group, add(card.phase, kCardPhase);
    if (card.of > 0) {
      std::snprintf(text, sizeof text, "%.2f/%.2f GB", static_cast<double>(card.bytes) / 1e9,
                    static_cast<double>(card.of) / 1e9);
      add(text, kCardDone);
    }
    if (card.mbPerSecond > 0) {
      std::snprintf(text, sizeof text, "%.1f MB/s", card.mbPerSecond);
      add(text, kCardSpeed);
    }
  } else if (view.speed) {
    std::snprintf(text, sizeof text, "%s", passSpeedText(view.speed->speed).c_str());
    ++group, add(text, kSpeed);
    if (!view.speed->unit.empty()) add(view.speed->unit, kUnits);
  }
  for (std::size_t i = 0; i < view.loads.size(); ++i) {
    const LoadSpeed& load = view.loads[i];
    std::snprintf(text, sizeof text, "%s %s", loadTag(load.load), passSpeedText(load.speed).c_str());
    ++group, add(text, kSpeed + static_cast<int>(std::min<std::size_t>(i, kUnits - kSpeed - 1)));
    if (!load.unit.empty()) add(load.unit, kUnits);
  }
  std::string line = joined(parts);
  while (line.size() > width && !parts.empty()) {
    int leastWanted = 0;
    for (const Part& part : parts) leastWanted = std::max(leastWanted, part.rank);
    std::erase_if(parts, [&](const Part& part) { return part.rank == leastWanted; });
    line = joined(parts);
  }
  return line;
}

void StatusConsole::put(const std::string& text) {
  // A console that has gone away costs nothing: the run goes on.
  std::fputs(text.c_str(), stream_);
  std::fflush(stream_);
}

void StatusConsole::show(const StatusView& view) {
  if (mode_ == Mode::quiet) return;
  std::string line = statusLine(view);
  if (mode_ == Mode::plain) {
    if (nextPlain_ < 0) nextPlain_ = plainEvery_;
    if (view.elapsed + 0.05 < nextPlain_) return;
    while (nextPlain_ <= view.elapsed + 0.05) nextPlain_ += plainEvery_;
    put(line + "\n");
    return;
  }
  // A line that fills the terminal's last column would wrap, and the next would not
  // replace it. A terminal that gives no width (0) is given the whole line.
  winsize size{};
  if (ioctl(fileno(stream_), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) line = statusLine(view, size.ws_col - 1u);
  shown_ = line;
  put("\r\033[K" + line);
}

void StatusConsole::say(const std::string& line) {
  if (mode_ == Mode::quiet) return;
  if (mode_ == Mode::plain) return put(line + "\n");
  // The message overwrites the status line, which is then drawn again below it.
  put("\r\033[K" + line + "\n" + shown_);
}

void StatusConsole::clear() {
  if (mode_ == Mode::terminal && !shown_.empty()) put("\r\033[K");
  // Forgotten, so that a later say() does not bring the old line back.
  shown_.clear();
}

bool FileTail::grew() {
  const std::uintmax_t size = sizeOf(path_);
  // offset_ plus the length of text_ is the next file byte wanted: 1000 with 200 already read
  // continues at 1200.
  if (size <= offset_ + text_.size()) return false;
  const auto more = readFrom(path_, offset_ + text_.size());
  if (!more || more->empty()) return false;
  text_ += *more;
  return true;
}

std::vector<std::string> FileTail::newLines() {
  std::vector<std::string> lines;
  std::size_t end;
  // linesTaken_ is a byte position, not a count. From "a\nbc" the first call takes "a" and moves
  // it to 2; "bc" waits for its line end.
  while ((end = text_.find('\n', linesTaken_)) != std::string::npos) {
    lines.push_back(text_.substr(linesTaken_, end - linesTaken_));
    linesTaken_ = end + 1;
  }
  return lines;
}

std::vector<std::string> CopyWatch::look() {
  std::vector<std::string> said;
  if (run_.read == nullptr || !tail_.grew()) return said;
  const ProgramResult result = run_.read(tail_.text(), run_.passesAsked);
  if (run_.load == "card") card_ = readCardLog(tail_.text());
  unit_ = result.unit;
  if (!result.passes.empty()) latest_ = result.passes.back().speed;
  for (; saidErrors_ < result.errorLines.size(); ++saidErrors_) said.push_back(result.errorLines[saidErrors_]);
  // A program that counts an error without words of its own.
  if (result.errors > countedErrors_ && result.errorLines.size() < static_cast<std::size_t>(result.errors))
    said.push_back(std::to_string(result.errors) + (result.errors == 1 ? " error" : " errors"));
  countedErrors_ = result.errors;
  return said;
}

}  // namespace boardsuite
