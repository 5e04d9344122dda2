// Starting another program as a child: in a process group of its own (so that an ending
// signal can take it and its own children along), with the default dispositions of the
// signals and none held off, with the standard streams it is given, and bound to the
// life of its parent: when the thread that started it ends (the program killed, however),
// the child is sent SIGTERM, and the suite's programs pass that on to their own children.
//
// The child is made as posix_spawn makes it (a clone that shares the parent's memory
// until it runs the program), not with fork: the address space is never copied (a stress
// program may hold most of the memory), no fork handlers run, and a process whose other
// threads are busy starts its children reliably under user-mode emulators too.
#pragma once

#include <csignal>
#include <string>
#include <sys/types.h>
#include <vector>

namespace process {

struct ChildStreams {
  // Descriptors for the child's standard input, output and error; -1 for /dev/null.
  int input = -1;
  int output = -1;
  int errors = -1;
  // A descriptor of the parent's to close in the child (the other end of a pipe); -1 for none.
  int closeInChild = -1;
  // The folder the child starts in; empty for the parent's.
  std::string folder;
  // Sent to the child when the thread that started it ends; 0 for none.
  int parentDeathSignal = SIGTERM;
};

// Starts program (a path; argv[0] is the program itself) with the arguments, and returns
// its process id, or -1 with errno set when it could not be started. A thread that starts
// children lives as long as they run (the parent-death signal follows the thread).
pid_t spawn(const std::vector<std::string>& argv, const ChildStreams& streams = {});

}  // namespace process
