#include "child_spawn.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace process {

namespace {

// What the child needs, prepared by the parent: between the clone and the program's
// start the child may only make system calls (it runs on the parent's memory).
struct Setup {
  char* const* argv;
  int streams[3];  // the descriptor for 0, 1, 2; -1 for /dev/null
  int closeInChild;
  const char* folder;
  int deathSignal;
  pid_t parent;
  sigset_t parentMask;
  int error;  // set by the child when it could not start the program
};

constexpr int kDefaultedSignals[] = {SIGHUP, SIGPIPE, SIGINT, SIGTERM, SIGQUIT, SIGCHLD};

// A descriptor the child can move onto 0-2 without its source being one of them.
int aboveStreams(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  return moved < 0 ? fd : moved;
}

[[noreturn]] void fail(Setup* setup) {
  setup->error = errno != 0 ? errno : EINVAL;
  _exit(127);
}

__attribute__((no_sanitize("address"))) int childStart(void* argument) {
  Setup* setup = static_cast<Setup*>(argument);
  if (setup->deathSignal != 0) {
    if (prctl(PR_SET_PDEATHSIG, setup->deathSignal) != 0) fail(setup);
    // The parent may have gone before the signal was asked for.
    if (getppid() != setup->parent) _exit(128 + setup->deathSignal);
  }
  if (setpgid(0, 0) != 0) fail(setup);
  // Handlers are the parent's code: none may run here, and none is kept by the program.
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction old{};
    if (sig == SIGKILL || sig == SIGSTOP || sigaction(sig, nullptr, &old) != 0) continue;
    bool defaulted = old.sa_handler != SIG_IGN && old.sa_handler != SIG_DFL;
    for (int named : kDefaultedSignals) defaulted = defaulted || named == sig;
    if (!defaulted) continue;
    struct sigaction action{};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
  }
  if (setup->closeInChild >= 0) close(setup->closeInChild);
  for (int target = 0; target <= 2; ++target) {
    const int given = setup->streams[target];
    if (given == target) continue;
    if (given < 0) {
      const int null = open("/dev/null", O_RDWR);
      if (null < 0) fail(setup);
      if (null != target && (dup2(null, target) < 0 || close(null) != 0)) fail(setup);
    } else if (dup2(given, target) < 0) {
      fail(setup);
    }
  }
  if (setup->folder != nullptr && chdir(setup->folder) != 0) fail(setup);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(setup->argv[0], setup->argv, environ);
  fail(setup);
}

// Closes the descriptors moved above the standard ones.
class Moved {
 public:
  Moved(int given, int moved) : moved_(moved != given ? moved : -1) {}
  ~Moved() {
    if (moved_ >= 0) close(moved_);
  }
  Moved(const Moved&) = delete;
  Moved& operator=(const Moved&) = delete;

 private:
  int moved_;
};

}  // namespace

pid_t spawn(const std::vector<std::string>& argv, const ChildStreams& streams) {
  if (argv.empty()) {
    errno = EINVAL;
    return -1;
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  Setup setup{};
  setup.argv = args.data();
  const int given[3] = {streams.input, streams.output, streams.errors};
  for (int i = 0; i < 3; ++i) setup.streams[i] = given[i] == i ? i : aboveStreams(given[i]);
  const Moved moved0(given[0], setup.streams[0]);
  const Moved moved1(given[1], setup.streams[1]);
  const Moved moved2(given[2], setup.streams[2]);
  setup.closeInChild = streams.closeInChild;
  setup.folder = streams.folder.empty() ? nullptr : streams.folder.c_str();
  setup.deathSignal = streams.parentDeathSignal;
  setup.parent = getpid();

  constexpr std::size_t kStack = 64 * 1024;
  void* stack = mmap(nullptr, kStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return -1;
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &setup.parentMask);
  // The parent waits (CLONE_VFORK) until the child runs the program or gives up.
  const pid_t child = clone(childStart, static_cast<char*>(stack) + kStack, CLONE_VM | CLONE_VFORK | SIGCHLD, &setup);
  const int cloneError = errno;
  pthread_sigmask(SIG_SETMASK, &setup.parentMask, nullptr);
  munmap(stack, kStack);
  if (child < 0) {
    errno = cloneError;
    return -1;
  }
  if (setup.error != 0) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    errno = setup.error;
    return -1;
  }
  // Also from this side, in case the child has not yet made its group when a signal
  // sent to the group follows (an emulator may run the child after this returns).
  setpgid(child, child);
  return child;
}

}  // namespace process
