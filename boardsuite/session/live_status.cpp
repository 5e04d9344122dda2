#include "session/live_status.h"

#include "judge/cooling.h"
#include "judge/throttle.h"

#include <cmath>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace boardsuite {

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
  return load.c_str();
}

}  // namespace

std::string statusLine(const StatusView& view, bool compact) {
  std::string line = " ";
  char part[128];
  if (view.phase == "load" && !view.stage.empty()) {
    std::snprintf(part, sizeof part, "%s (%d of %d)", view.stage.c_str(), view.stageNumber, view.stageCount);
    line += part;
  } else {
    line += view.phase == "cooldown" ? "cool-down" : view.phase;
  }
  line += "  " + minutesText(view.elapsed) + " elapsed  " + minutesText(view.remaining) + " left  ";
  if (view.celsius)
    std::snprintf(part, sizeof part, "%.1f C  ", *view.celsius);
  else
    std::snprintf(part, sizeof part, "-- C  ");
  line += part;
  if (view.armMHz > 0)
    std::snprintf(part, sizeof part, "%d MHz  ", view.armMHz);
  else
    std::snprintf(part, sizeof part, "-- MHz  ");
  line += part;
  // In the reports' words.
  line += view.throttlingMeasured && view.throttle ? throttleNowWords(*view.throttle) : std::string(kNotAvailable);
  // One group, each reading only where the board gives it.
  std::string power;
  const auto add = [&](const std::optional<double>& value, const char* format) {
    if (!value) return;
    std::snprintf(part, sizeof part, format, *value);
    if (!power.empty()) power += ' ';
    power += part;
  };
  add(view.inputVolts, "%.2f V");
  add(view.boardWatts, "%.1f W");
  add(view.fanRpm, "%.0f rpm");
  if (!power.empty()) line += "  " + power;
  if (view.speed) {
    std::snprintf(part, sizeof part, "  %s %s", passSpeedText(view.speed->speed).c_str(), view.speed->unit.c_str());
    line += part;
  }
  for (const LoadSpeed& load : view.loads) {
    std::snprintf(part, sizeof part, "  %s %s%s%s", loadTag(load.load), passSpeedText(load.speed).c_str(), compact ? "" : " ",
                  compact ? "" : load.unit.c_str());
    line += part;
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
  // A line wider than the terminal would wrap, and the next would not replace it.
  winsize size{};
  if (ioctl(fileno(stream_), TIOCGWINSZ, &size) == 0 && size.ws_col > 1 && line.size() >= size.ws_col) {
    line = statusLine(view, true);
    if (line.size() >= size.ws_col) line.resize(size.ws_col - 1);
  }
  shown_ = line;
  put("\r\033[K" + line);
}

void StatusConsole::say(const std::string& line) {
  if (mode_ == Mode::quiet) return;
  if (mode_ == Mode::plain) return put(line + "\n");
  put("\r\033[K" + line + "\n" + shown_);
}

void StatusConsole::clear() {
  if (mode_ == Mode::terminal && !shown_.empty()) put("\r\033[K");
  shown_.clear();
}

bool FileTail::grew() {
  const std::uintmax_t size = sizeOf(path_);
  if (size <= offset_ + text_.size()) return false;
  const auto more = readFrom(path_, offset_ + text_.size());
  if (!more || more->empty()) return false;
  text_ += *more;
  return true;
}

std::vector<std::string> FileTail::newLines() {
  std::vector<std::string> lines;
  std::size_t end;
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
