// Outside commands started through the system shell, and waited for. What they say on
// standard error goes nowhere (the programs' consoles show only their own lines), and an
// ending signal that comes while one runs ends it too. No command holds a program up for
// long: one still running at its time limit is ended, and counts as giving no answer.
// Once the shell has ended, whatever it left running in its process group is ended too,
// also one that still holds the output open (what was written by then is kept). An
// answer is whole once its output is closed: a command that closed it and runs on is
// ended a moment later, and its answer counts as a clean end's (status 0).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace shell {

// Seconds a command is given: far more than a firmware query or a file's read takes.
inline constexpr double kTimeLimitSeconds = 5;

// How long a command that closed its output is given to end before it is ended: far
// more than a program takes from closing its output to its end.
inline constexpr double kLingerSeconds = 0.5;

// What run returns for a command that gave no answer in its time, or whose wait was ended.
inline constexpr int kNoAnswer = -2;

// The most of a command's output that an answer keeps; the rest is read and dropped.
inline constexpr std::size_t kMostAnswerBytes = 4096;

struct Answer {
  // What it printed on standard output (so far, where it gave none), up to the most an
  // answer keeps, with NULs and control bytes other than the line end dropped.
  std::string output;
  bool answered = false;  // false: ended at its time limit, or its wait was ended
  int status = -1;        // the exit status (128 + signal); -1 when there is none
  double cpuSeconds = 0;  // the processor time the command itself took
};

// The text without NULs and control bytes (the line end kept): what an outside command
// says can then neither end a C string early nor reach a terminal as a control.
std::string cleaned(const std::string& text);

// The text up to its first line end, at most most bytes of it.
std::string firstLine(const std::string& text, std::size_t most);

// The text as one shell word: unchanged when it holds only safe characters, else quoted.
std::string quoted(const std::string& text);

// Runs the command through the shell after flushing the console, so the command's own
// output lands after what the program has printed. The exit status is returned (-1 when
// the shell could not be started, kNoAnswer when it ran past its time).
int run(const std::string& command, double timeLimit = kTimeLimitSeconds);

// Runs the command and returns what it printed on standard output.
Answer capture(const std::string& command, double timeLimit = kTimeLimitSeconds);

// Starts the program itself (argv[0] a path), no shell between, and returns what it
// printed on standard output and standard error together: for a question asked often,
// where a shell's start would cost as much as the question. One that cannot be started
// gives no answer.
Answer captureProgram(const std::vector<std::string>& argv, double timeLimit = kTimeLimitSeconds);

// A descriptor whose becoming readable ends every wait for a command at once (the command
// is then ended): for a program that does not end at an ending signal but winds down,
// with threads of its own. -1 (the default) for none.
void endWaitsWhenReadable(int fd);

}  // namespace shell
