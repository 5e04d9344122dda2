#include "shell_command.h"

#include "process_setup.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <initializer_list>
#include <sys/wait.h>
#include <unistd.h>

namespace shell {

namespace {

// In the child: the dispositions a shell expects, its own process group (so an ending
// signal can take the whole pipeline along), no input, and standard error to nowhere.
[[noreturn]] void execShell(const std::string& command, int outputFd) {
  process::prepareChild();
  const int devnull = open("/dev/null", O_RDWR);
  if (devnull >= 0) {
    dup2(devnull, STDIN_FILENO);
    dup2(devnull, STDERR_FILENO);
    if (devnull > STDERR_FILENO) close(devnull);
  }
  if (outputFd >= 0) {
    dup2(outputFd, STDOUT_FILENO);
    close(outputFd);
  }
  execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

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

// Starts the shell; the child is known to the signal handling before it can run long.
pid_t start(const std::string& command, int outputFd, int closeInChild) {
  std::fflush(stdout);
  const process::HoldEndingSignals hold;
  const pid_t child = fork();
  if (child == 0) {
    if (closeInChild >= 0) close(closeInChild);
    execShell(command, outputFd);
  }
  if (child > 0) {
    setpgid(child, child);
    process::setChild(child);
  }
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
