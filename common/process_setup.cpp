#include "process_setup.h"

#include "processor_check.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace process {

namespace {

volatile sig_atomic_t childGroup = 0;

sigset_t endingSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Ends the program as the signal would have: the outside command first, then this
// process with the signal's own default action, so its parent sees how it ended.
// Unflushed results-file text (never more than the line being written) is dropped.
void endNow(int sig) {
  const pid_t group = childGroup;
  if (group > 0) kill(-group, SIGTERM);
  std::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

void openOnDevNull(int fd) {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
  // The lowest free descriptor is the closed one (those below it are open).
  const int opened = open("/dev/null", O_RDWR);
  if (opened >= 0 && opened != fd) {
    dup2(opened, fd);
    close(opened);
  }
}

}  // namespace

void prepare() {
  processor::refuseUnfit();
  for (int fd = 0; fd <= 2; ++fd) openOnDevNull(fd);

  std::signal(SIGHUP, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  struct sigaction action{};
  action.sa_handler = endNow;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM}) {
    struct sigaction old{};
    // A signal ignored by whoever started the program (nohup, a background job) stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
}

void setChild(pid_t group) { childGroup = group; }

HoldEndingSignals::HoldEndingSignals() {
  const sigset_t set = endingSignals();
  sigprocmask(SIG_BLOCK, &set, &saved_);
}

HoldEndingSignals::~HoldEndingSignals() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace process
