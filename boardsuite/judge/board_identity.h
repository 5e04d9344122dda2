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
  bool deviceTree = false;  // the model is the device tree's: a board's, whose firmware names an ARM clock
};

// root: where /proc and /sys are (tests give a folder of their own); sysfs: where the
// sensors are read (SUITE_SYSFS_ROOT's tree), whose device tree names the board first, so
// that a fixture board is named as the one its sensors are.
BoardIdentity identifyBoard(const std::string& root = "", const std::string& sysfs = "");

}  // namespace boardsuite
