#include "shell_command.h"

#include "child_spawn.h"
#include "process_setup.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace shell {

namespace {

int waitFor(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      status = -1;
      break;
    }
  }
  process::setChild(0);
  if (status == -1) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Starts the shell with no input and its complaints to nowhere; the child is known to the
// signal handling before it can run long.
pid_t start(const std::string& command, int outputFd, int closeInChild) {
  std::fflush(stdout);
  const process::HoldEndingSignals hold;
  process::ChildStreams streams;
  streams.output = outputFd < 0 ? STDOUT_FILENO : outputFd;
  streams.closeInChild = closeInChild;
  const pid_t child = process::spawn({"/bin/sh", "-c", command}, streams);
  if (child > 0) process::setChild(child);
  return child;
}

}  // namespace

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

int run(const std::string& command) {
  const pid_t child = start(command, -1, -1);
  return child < 0 ? -1 : waitFor(child);
}

std::string capture(const std::string& command) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return {};
  const pid_t child = start(command, pipeFds[1], pipeFds[0]);
  close(pipeFds[1]);
  std::string output;
  if (child >= 0) {
    char buffer[256];
    for (;;) {
      const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
      if (got > 0) {
        output.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        break;
      }
    }
  }
  close(pipeFds[0]);
  if (child >= 0) (void)waitFor(child);
  return output;
}

}  // namespace shell
