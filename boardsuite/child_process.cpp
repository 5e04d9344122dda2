/*
 * Starts a program in a process group of its own, with its output going to two unnamed files, and
 * follows it until its exit status is collected. start forks and learns through a pipe whether the
 * exec worked; ended collects the status once and keeps it; askToEnd and stop signal the whole
 * group. The object owns the pid and both descriptors, and a move hands them over. complaints and
 * console can be read while the child is still writing.
 */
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

namespace {

// An unnamed file of the parent's own, read back while the child writes to it; -1 when
// none can be made.
int unnamedFile() {
  FILE* file = std::tmpfile();
  if (file == nullptr) return -1;
  // The duplicate keeps the file alive after fclose, and its close-on-exec flag keeps this number
  // out of started programs.
  const int fd = fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
  std::fclose(file);
  return fd;
}

// The first bytes of what the child wrote into fd.
std::string readBack(int fd, std::size_t most) {
  std::string text;
  if (fd < 0) return text;
  char buffer[512];
  off_t at = 0;
  while (text.size() < most) {
    // The file offset is shared with the child through fork, so pread names its own position: a
    // plain read would move the place where the child writes next.
    const ssize_t got = pread(fd, buffer, sizeof buffer, at);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
  return text;
}

void closeIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

ChildProcess::~ChildProcess() {
  if (running()) stop(1);
  closeIfOpen(errorsFd_);
  closeIfOpen(consoleFd_);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    closeIfOpen(errorsFd_);
    closeIfOpen(consoleFd_);
    pid_ = other.pid_;
    errorsFd_ = other.errorsFd_;
    consoleFd_ = other.consoleFd_;
    status_ = other.status_;
    signal_ = other.signal_;
    stoppedHere_ = other.stoppedHere_;
    // Emptied so that the source's destructor does not close descriptors this object now uses.
    other.pid_ = -1;
    other.errorsFd_ = -1;
    other.consoleFd_ = -1;
    other.status_.reset();
  }
  return *this;
}

bool ChildProcess::start(const std::vector<std::string>& command, const std::string& folder) {
  if (command.empty()) return false;
  errorsFd_ = unnamedFile();
  if (errorsFd_ < 0) return false;
  consoleFd_ = unnamedFile();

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
    if (devnull >= 0) dup2(devnull, STDIN_FILENO);
    dup2(consoleFd_ >= 0 ? consoleFd_ : devnull, STDOUT_FILENO);
    dup2(errorsFd_, STDERR_FILENO);
    int failure = 0;
    if (chdir(folder.c_str()) != 0) {
      failure = errno;
    } else {
      // The folder is already changed, so a relative program path is looked up there. execv
      // returns only when it fails.
      execv(argv[0], argv.data());
      failure = errno;
    }
    (void)!write(execPipe[1], &failure, sizeof failure);
    _exit(127);
  }
  setpgid(child, child);
  // With the parent's write end open, the read below would wait for ever after a successful exec.
  // Now that exec gives 0 bytes, and a failure gives its errno.
  close(execPipe[1]);
  int failure = 0;
  ssize_t got;
  while ((got = read(execPipe[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  close(execPipe[0]);
  pid_ = child;
  if (got > 0) {
    // Collects the failed child so that no zombie stays; errno is set afterwards because waitpid
    // may change it.
    ended(true);
    pid_ = -1;
    errno = failure;
    return false;
  }
  return true;
}

bool ChildProcess::ended(bool wait) {
  // A recorded status is final: waiting again could meet a reused pid.
  if (pid_ <= 0 || status_) return true;
  int raw = 0;
  pid_t got;
  while ((got = waitpid(pid_, &raw, wait ? 0 : WNOHANG)) < 0 && errno == EINTR) {
  }
  if (got != pid_) return false;
  if (WIFSIGNALED(raw)) {
    signal_ = WTERMSIG(raw);
    // A child killed by SIGKILL, signal 9, gets 137, as a shell reports it.
    status_ = 128 + signal_;
  } else {
    status_ = WEXITSTATUS(raw);
  }
  return true;
}

void ChildProcess::askToEnd() {
  // ended() first collects a child that has already finished, so it is not marked as stopped here.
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
      // The grace time is over: the whole group is killed, then the wait blocks until the child is
      // collected.
      kill(-pid_, SIGKILL);
      ended(true);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string ChildProcess::complaints() const { return readBack(errorsFd_, 4096); }

std::string ChildProcess::console() const { return readBack(consoleFd_, 16384); }

}  // namespace boardsuite
