// Starting another program as a child: in a process group of its own (so that an ending
// signal can take it and its own children along), with the default dispositions of the
// signals and none held off, and with the standard streams it is given.
//
// The child is made with posix_spawn, not fork: the address space is never copied (a
// stress program may hold most of the memory), no fork handlers run, and a process whose
// other threads are busy starts its children reliably under user-mode emulators too.
#pragma once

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
};

// Starts program (a path; argv[0] is the program itself) with the arguments, and returns
// its process id, or -1 with errno set when it could not be started.
pid_t spawn(const std::vector<std::string>& argv, const ChildStreams& streams = {});

}  // namespace process
