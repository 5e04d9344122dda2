// What the front-end reads back from one program's results file, whatever its layout,
// and the small text helpers every layout's reader shares.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace boardsuite {

// One timed pass (a burn-in pass, an integer test, a graphics test) and its speed.
struct Pass {
  double seconds = 0;
  double speed = 0;
  bool sound = true;  // its check found nothing wrong
};

struct ProgramResult {
  bool started = false;   // the banner is there
  bool complete = false;  // the closing line is there: the program went to its end
  // Its one problem is the closing line missing after whole lines: a run stopped at a set
  // length is complete up to there (that problem is then the last of problems).
  bool endLineMissing = false;
  int passesExpected = 0;  // 0 where the layout does not say
  std::vector<Pass> passes;
  int errors = 0;  // checks the program reported as failed
  std::vector<std::string> errorLines;  // the program's own words for the first of them
  std::vector<std::string> problems;    // what is missing, in words
  std::string unit;                     // of the passes' speeds
};

// The complete lines of text: a last line without its newline is left out and said.
struct Lines {
  std::vector<std::string> complete;
  bool cutShort = false;
};
Lines splitLines(const std::string& text);

// The text from the last line that starts with marker: results files are appended to, and
// only the latest run counts. Empty when the marker is not there.
std::string lastRun(const std::string& text, const std::string& marker);

// The file's bytes from offset on (what this run appended); nothing when it cannot be read.
std::optional<std::string> readFrom(const std::string& path, std::uintmax_t offset = 0);

// The size of the file, 0 when it does not exist.
std::uintmax_t sizeOf(const std::string& path);

// The text without the blanks and tabs around it.
std::string trimmed(const std::string& text);

// Appends the formatted text (a line of a report) to text.
__attribute__((format(printf, 2, 3))) void appendf(std::string& text, const char* format, ...);

// Whether text is well-formed UTF-8; validUtf8 gives it with each byte that is not part of
// a well-formed sequence replaced by U+FFFD, so that JSON, SVG and the metrics text hold.
bool isValidUtf8(std::string_view text);
std::string validUtf8(std::string_view text);

bool startsWith(const std::string& text, const std::string& prefix);
bool contains(const std::string& text, const std::string& part);

// Words an outside program said, quoted in a verdict: in double quotes, or in single
// ones where they hold double quotes of their own ('error=2 error_msg="..."').
std::string saidQuoted(const std::string& said);

// A pass's speed as the console and samples.csv give it: whole above 10, one decimal
// below (a pass of 0.29 FPS is no "0"), "0" for none at all.
std::string passSpeedText(double speed);

// "1:05"; hours as minutes ("75:00").
std::string minutesText(double seconds);

// "2026-12-22T07:50:11Z" for a moment of the session.
std::string utcText(std::time_t start, double secondsLater = 0);

}  // namespace boardsuite
