#include "shell_command.h"

#include "child_spawn.h"
#include "process_setup.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace shell {

namespace {

std::atomic<int> stopFd{-1};

using Clock = std::chrono::steady_clock;

// A descriptor that becomes readable when the child ends; -1 where the system has none
// (the wait then looks every few milliseconds).
int endOf(pid_t child) {
#ifdef SYS_pidfd_open
  const long fd = syscall(SYS_pidfd_open, child, 0);
  if (fd >= 0) {
    (void)fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
  }
#endif
  (void)child;
  return -1;
}

double seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Reaps the child if it has ended (block: waits for it). Whatever it left running in its
// group (a tool's forked helper, which may hold the output open) is ended first, while
// the child, not yet reaped, keeps the group's id from going to another process.
bool reap(pid_t child, Answer& answer, bool block) {
  siginfo_t info{};
  int looked;
  while ((looked = waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG))) < 0 &&
         errno == EINTR) {
  }
  if (looked == 0 && info.si_pid == 0) return false;
  kill(-child, SIGKILL);
  int status = 0;
  rusage usage{};
  pid_t got;
  while ((got = wait4(child, &status, 0, &usage)) < 0 && errno == EINTR) {
  }
  if (got == child) {
    answer.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    answer.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  }
  return true;
}

// Reads what is there; false at the end of the output. Past
// the most an answer keeps, the rest is read and dropped, so a tool that writes without
// end neither blocks on a full pipe nor grows the program.
bool readSome(int output, std::string& text) {
  char buffer[4096];
  ssize_t got;
  while ((got = read(output, buffer, sizeof buffer)) < 0 && errno == EINTR) {
  }
  if (got <= 0) return false;
  const std::size_t room = kMostAnswerBytes - std::min(kMostAnswerBytes, text.size());
  text.append(buffer, std::min(room, static_cast<std::size_t>(got)));
  return true;
}

Clock::duration inClock(double seconds) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Waits for the child to end and, with an output pipe, reads it to its end; at the time
// limit, or when the stop descriptor becomes readable, the child's group is killed. The
// output's end is the answer's: a child that closed it and lingers is given a moment to
// end (one that ends as it closes is reaped with its status), then ended, its answer kept.
Answer waitFor(pid_t child, int output, double timeLimit) {
  Answer answer;
  const auto deadline = Clock::now() + inClock(timeLimit);
  const int ended = endOf(child);
  bool reaped = false;
  bool readAll = output < 0;
  bool stopped = false;
  bool lingered = false;
  std::optional<Clock::time_point> closedAt;
  while (!(reaped && readAll)) {
    if (output >= 0 && readAll && !closedAt) closedAt = Clock::now();
    const auto until = closedAt ? std::min(deadline, *closedAt + inClock(kLingerSeconds)) : deadline;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) {
      lingered = closedAt.has_value();
      break;
    }
    pollfd fds[3];
    nfds_t count = 0;
    const int stop = stopFd.load();
    if (stop >= 0) fds[count++] = {stop, POLLIN, 0};
    const nfds_t outputAt = count;
    if (!readAll) fds[count++] = {output, POLLIN, 0};
    const nfds_t endAt = count;
    if (!reaped && ended >= 0) fds[count++] = {ended, POLLIN, 0};
    const int wait = static_cast<int>(!reaped && ended < 0 && left > 10 ? 10 : left + 1);
    if (poll(fds, count, wait) < 0 && errno != EINTR) break;
    if (stop >= 0 && fds[0].revents != 0) {
      stopped = true;
      break;
    }
    if (!readAll && fds[outputAt].revents != 0) readAll = !readSome(output, answer.output);
    // Its leftovers ended with it, the output's end follows at once.
    if (!reaped && (ended < 0 || (endAt < count && fds[endAt].revents != 0))) reaped = reap(child, answer, false);
  }
  if (ended >= 0) close(ended);
  if (!reaped) {
    kill(-child, SIGKILL);
    reap(child, answer, true);
    answer.status = lingered && !stopped ? 0 : -1;
  }
  answer.output = cleaned(answer.output);
  answer.answered = (reaped || lingered) && readAll && !stopped;
  process::setChild(0);
  return answer;
}

// Starts the program with no input and its complaints to nowhere (or with its output,
// errorsToo); the child is known to the signal handling before it can run long.
pid_t start(const std::vector<std::string>& argv, int outputFd, int closeInChild, bool errorsToo = false) {
  std::fflush(stdout);
  const process::HoldEndingSignals hold;
  process::ChildStreams streams;
  streams.output = outputFd < 0 ? STDOUT_FILENO : outputFd;
  if (errorsToo) streams.errors = streams.output;
  streams.closeInChild = closeInChild;
  const pid_t child = process::spawn(argv, streams);
  if (child > 0) process::setChild(child);
  return child;
}

Answer captured(const std::vector<std::string>& argv, bool errorsToo, double timeLimit) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return {};
  const pid_t child = start(argv, pipeFds[1], pipeFds[0], errorsToo);
  close(pipeFds[1]);
  Answer answer;
  if (child >= 0) answer = waitFor(child, pipeFds[0], timeLimit);
  close(pipeFds[0]);
  return answer;
}

}  // namespace

std::string cleaned(const std::string& text) {
  std::string kept;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n' || (byte >= 0x20 && byte != 0x7f)) kept += c;
  }
  return kept;
}

std::string firstLine(const std::string& text, std::size_t most) {
  std::string line = text.substr(0, text.find('\n'));
  if (line.size() > most) line.resize(most);
  return line;
}

std::string quoted(const std::string& text) {
  bool safe = !text.empty();
  for (char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '.' || c == '_' || c == '-' || c == '+';
    safe = safe && plain;
  }
  if (safe) return text;
  std::string result = "'";
  for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

int run(const std::string& command, double timeLimit) {
  const pid_t child = start({"/bin/sh", "-c", command}, -1, -1);
  if (child < 0) return -1;
  const Answer answer = waitFor(child, -1, timeLimit);
  return answer.answered ? answer.status : kNoAnswer;
}

Answer capture(const std::string& command, double timeLimit) {
  return captured({"/bin/sh", "-c", command}, false, timeLimit);
}

Answer captureProgram(const std::vector<std::string>& argv, double timeLimit) {
  return captured(argv, true, timeLimit);
}

void endWaitsWhenReadable(int fd) { stopFd = fd; }

}  // namespace shell
