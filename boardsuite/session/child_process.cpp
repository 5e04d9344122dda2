/*
 * Runs one program as a child whose standard output and standard error go to nameless files,
 * readable at any moment. start() sets pid_ and the descriptors; ended() alone reaps the child and
 * records status_, after which running() is false and no more signals go out. stop() builds on
 * both: SIGTERM through askToEnd(), polling through ended(), then SIGKILL.
 */
#include "session/child_process.h"

#include "child_spawn.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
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
  // The duplicate outlives the fclose below; tmpfile leaves the file no name, so it vanishes with
  // its last descriptor.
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
    // pread leaves the offset alone, which a child writing through a duplicate of fd shares: a
    // plain read would move its next write.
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
    // Emptied so that the source's destructor neither stops the child nor closes descriptors that
    // now belong here.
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

  process::ChildStreams streams;
  streams.output = consoleFd_;
  streams.errors = errorsFd_;
  streams.folder = folder;
  std::fflush(nullptr);
  const pid_t child = process::spawn(command, streams);
  if (child < 0) return false;
  pid_ = child;
  return true;
}

bool ChildProcess::ended(bool wait) {
  if (pid_ <= 0 || status_) return true;
  int raw = 0;
  pid_t got;
  while ((got = waitpid(pid_, &raw, wait ? 0 : WNOHANG)) < 0 && errno == EINTR) {
  }
  // With WNOHANG a child still running gives 0, which is not its pid.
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
  // ended() reaps first, so a child that finished by itself is not marked as stopped here, nor its
  // freed pid signalled.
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
      // Reaps the killed child and records its status, normally 137 (128 + 9).
      ended(true);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string ChildProcess::complaints() const { return readBack(errorsFd_, 4096); }

std::string ChildProcess::console(std::size_t most) const { return readBack(consoleFd_, most); }

}  // namespace boardsuite
