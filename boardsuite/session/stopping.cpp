#include "session/stopping.h"

#include "shell_command.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace boardsuite {

namespace {

volatile sig_atomic_t caught = 0;
int wakePipe[2] = {-1, -1};
// The running session's stop: written once and never read, so every wait that watches it
// (the sampler's, and its tool's) ends at once and stays ended.
volatile sig_atomic_t stopWrite = -1;

void onSignal(int sig) {
  const int saved = errno;
  if (sig != SIGCHLD) {
    caught = sig;
    if (stopWrite >= 0) (void)!write(stopWrite, "x", 1);
  }
  if (wakePipe[1] >= 0) (void)!write(wakePipe[1], "x", 1);
  errno = saved;
}

}  // namespace

void pauseUntilSignal(double seconds) {
  if (seconds <= 0) return;
  pollfd wake{wakePipe[0], POLLIN, 0};
  const int ms = static_cast<int>(seconds * 1000) + 1;
  if (poll(&wake, 1, ms) > 0) {
    char drained[64];
    while (read(wakePipe[0], drained, sizeof drained) > 0) {
    }
  }
}

StopPipe::StopPipe() {
  if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
  stopWrite = fds_[1];
  shell::endWaitsWhenReadable(fds_[0]);
}

StopPipe::~StopPipe() {
  shell::endWaitsWhenReadable(-1);
  stopWrite = -1;
  for (int fd : fds_)
    if (fd >= 0) close(fd);
}

void StopPipe::stop() const {
  if (fds_[1] >= 0) (void)!write(fds_[1], "x", 1);
}

bool StopPipe::stopped(int waitMs) const {
  pollfd stop{fds_[0], POLLIN, 0};
  return fds_[0] < 0 || poll(&stop, 1, waitMs) > 0;
}

void catchEndingSignals() {
  if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
  struct sigaction action{};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGCHLD}) {
    struct sigaction old{};
    // An ending signal ignored by whoever started the front-end (nohup) stays ignored.
    if (sig != SIGCHLD && sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
}

bool endingSignalCame() { return caught != 0; }

int endingSignal() { return caught; }

}  // namespace boardsuite
