// Runs a piece of a test in a child process, for what changes the whole process
// (closed descriptors, signal dispositions) or must run beside another process.
#pragma once

#include <cstdio>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

// Starts body in a child that exits with body's result; returns the child's id.
inline pid_t startChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) _exit(body());
  return child;
}

// The raw wait status of the child.
inline int waitStatus(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  return status;
}

// Runs body in a child and returns its exit status (-signal when a signal ended it).
inline int inChild(const std::function<int()>& body) {
  const int status = waitStatus(startChild(body));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}
