/*
 * The signal handler only stores the signal's number in one process-wide flag, so nothing stops
 * until running code polls that flag.
 */
#include "stop_flag.h"

#include <csignal>
#include <initializer_list>

namespace cardcheck {

namespace {
volatile std::sig_atomic_t asked = 0;
void noteStop(int sig) { asked = sig; }
}  // namespace

void stopOnEndingSignals() {
  // The flags stay zero, without SA_RESTART, so a blocking system call can return early with
  // EINTR.
  struct sigaction action {};
  action.sa_handler = noteStop;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM}) {
    // A signal ignored by whoever started the program stays ignored.
    struct sigaction earlier {};
    if (sigaction(sig, nullptr, &earlier) == 0 && earlier.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
}

bool stopAsked() { return asked != 0; }
void askStop() { asked = SIGINT; }
int stopSignal() { return asked; }
void clearStopForTests() { asked = 0; }

}  // namespace cardcheck
