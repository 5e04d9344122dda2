#include "child_process.h"

#include "process_setup.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <initializer_list>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace boardsuite {

ChildProcess::~ChildProcess() {
  if (running()) stop(1);
  if (errorsFd_ >= 0) close(errorsFd_);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    if (errorsFd_ >= 0) close(errorsFd_);
    pid_ = other.pid_;
    errorsFd_ = other.errorsFd_;
    status_ = other.status_;
    signal_ = other.signal_;
    stoppedHere_ = other.stoppedHere_;
    other.pid_ = -1;
    other.errorsFd_ = -1;
    other.status_.reset();
  }
  return *this;
}

bool ChildProcess::start(const std::vector<std::string>& command, const std::string& folder) {
  if (command.empty()) return false;
  // An unnamed file of its own for standard error, read back for the verdict.
  FILE* errors = std::tmpfile();
  if (errors == nullptr) return false;
  errorsFd_ = dup(fileno(errors));
  std::fclose(errors);
  if (errorsFd_ < 0) return false;
  fcntl(errorsFd_, F_SETFD, FD_CLOEXEC);

  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  // A pipe closed by the exec tells the parent whether the program could be started.
  int execPipe[2];
  if (pipe2(execPipe, O_CLOEXEC) != 0) return false;

  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(execPipe[0]);
    close(execPipe[1]);
    return false;
  }
  if (child == 0) {
    process::prepareChild();
    const int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, STDIN_FILENO);
      dup2(devnull, STDOUT_FILENO);
    }
    dup2(errorsFd_, STDERR_FILENO);
    int failure = 0;
    if (chdir(folder.c_str()) != 0) {
      failure = errno;
    } else {
      execv(argv[0], argv.data());
      failure = errno;
    }
    (void)!write(execPipe[1], &failure, sizeof failure);
    _exit(127);
  }
  setpgid(child, child);
  close(execPipe[1]);
  int failure = 0;
  ssize_t got;
  while ((got = read(execPipe[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  close(execPipe[0]);
  pid_ = child;
  if (got > 0) {
    ended(true);
    pid_ = -1;
    errno = failure;
    return false;
  }
  return true;
}

bool ChildProcess::ended(bool wait) {
  if (pid_ <= 0 || status_) return true;
  int raw = 0;
  pid_t got;
  while ((got = waitpid(pid_, &raw, wait ? 0 : WNOHANG)) < 0 && errno == EINTR) {
  }
  if (got != pid_) return false;
  if (WIFSIGNALED(raw)) {
    signal_ = WTERMSIG(raw);
    status_ = 128 + signal_;
  } else {
    status_ = WEXITSTATUS(raw);
  }
  return true;
}

void ChildProcess::askToEnd() {
  if (!running() || ended()) return;
  stoppedHere_ = true;
  kill(-pid_, SIGTERM);
}

void ChildProcess::stop(double graceSeconds) {
  askToEnd();
  if (!running()) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(graceSeconds);
  while (!ended()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(-pid_, SIGKILL);
      ended(true);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string ChildProcess::complaints() const {
  std::string text;
  if (errorsFd_ < 0) return text;
  char buffer[512];
  off_t at = 0;
  for (;;) {
    const ssize_t got = pread(errorsFd_, buffer, sizeof buffer, at);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    at += got;
    if (text.size() > 4096) break;
  }
  return text;
}

}  // namespace boardsuite
