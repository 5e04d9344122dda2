// Which board the session ran on, for results collected from many boards.
#pragma once

#include <string>

namespace boardsuite {

struct BoardIdentity {
  std::string model;    // the device tree's model, else the processor's name
  std::string kernel;   // release
  std::string machine;  // armv7l, aarch64, x86_64
  std::string hostname;
  int onlineCores = 1;
  // The processors the session may run on (its affinity: taskset, a cgroup's cpuset), 0
  // where not known: a copy per core is one per these, not per online one.
  int usableCpus = 0;
};

// root: where /proc and /sys are (tests give a folder of their own).
BoardIdentity identifyBoard(const std::string& root = "");

}  // namespace boardsuite
