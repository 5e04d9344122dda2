// What one run of the front-end was asked to do, as read from its command line.
#pragma once

#include <string>
#include <vector>

namespace boardsuite {

inline constexpr int kAllCores = 0;  // --copies all

struct BurninSettings {
  int minutes = 1;
  int copies = kAllCores;
  std::string program = "emberfloat2";
  int section = 0;  // 0: the program's own default
  int kwords = 0;   // 0: the program's own default
};

struct MemorySettings {
  int copies = kAllCores;
  int kbytes = 8;
  int seconds = 5;  // per test; twelve tests
};

struct Request {
  std::string command;  // burnin, memory, all
  int interval = 1;     // seconds between monitor and throttling samples
  std::string out = ".";
  std::vector<std::string> launcher;  // a command that starts the programs (an emulator)
  BurninSettings burnin;
  MemorySettings memory;
};

}  // namespace boardsuite
