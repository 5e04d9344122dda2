#include "child_spawn.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace process {

namespace {

// Owns the spawn attributes and file actions so every exit path frees them.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawnattr_init(&attributes_);
    posix_spawn_file_actions_init(&actions_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
};

int stream(posix_spawn_file_actions_t* actions, int given, int target) {
  if (given < 0) return posix_spawn_file_actions_addopen(actions, target, "/dev/null", O_RDWR, 0);
  if (given == target) return 0;
  return posix_spawn_file_actions_adddup2(actions, given, target);
}

}  // namespace

pid_t spawn(const std::vector<std::string>& argv, const ChildStreams& streams) {
  if (argv.empty()) {
    errno = EINVAL;
    return -1;
  }
  SpawnSetup setup;
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGHUP, SIGPIPE, SIGINT, SIGTERM, SIGQUIT, SIGCHLD}) sigaddset(&defaults, sig);
  sigset_t none;
  sigemptyset(&none);
  int failed = posix_spawnattr_setflags(&setup.attributes_,
                                        POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  failed = failed ? failed : posix_spawnattr_setpgroup(&setup.attributes_, 0);
  failed = failed ? failed : posix_spawnattr_setsigdefault(&setup.attributes_, &defaults);
  failed = failed ? failed : posix_spawnattr_setsigmask(&setup.attributes_, &none);
  if (!failed && streams.closeInChild >= 0) failed = posix_spawn_file_actions_addclose(&setup.actions_, streams.closeInChild);
  failed = failed ? failed : stream(&setup.actions_, streams.output, STDOUT_FILENO);
  failed = failed ? failed : stream(&setup.actions_, streams.errors, STDERR_FILENO);
  failed = failed ? failed : stream(&setup.actions_, streams.input, STDIN_FILENO);
  if (!failed && !streams.folder.empty())
    failed = posix_spawn_file_actions_addchdir_np(&setup.actions_, streams.folder.c_str());
  if (failed) {
    errno = failed;
    return -1;
  }

  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t child = -1;
  failed = posix_spawn(&child, args[0], &setup.actions_, &setup.attributes_, args.data(), environ);
  if (failed) {
    errno = failed;
    return -1;
  }
  // Also from this side, in case the child has not yet made its group when a signal
  // sent to the group follows (an emulator may run the child after this returns).
  setpgid(child, child);
  return child;
}

}  // namespace process
