// What one run of the front-end was asked to do, as read from its command line.
#pragma once

#include "shell_command.h"

#include <optional>
#include <string>
#include <vector>

namespace boardsuite {

// The files of the results folder.
inline constexpr const char* kSummaryFile = "summary.json";
inline constexpr const char* kSamplesFile = "samples.csv";
inline constexpr const char* kReportFile = "report.svg";
// Held by the session that uses the results folder.
inline constexpr const char* kLockFile = "boardsuite.lock";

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

struct LoopsSettings {
  int copies = kAllCores;
  int seconds = 1;  // per kernel; 24 kernels in each of three parts
};

// 0 (or empty): the program's own default.
struct StorageSettings {
  int copies = 1;  // the copies share one device
  std::string folder;  // for the data files; empty: the results folder
  int patterns = 0;    // blocks of 64 KB per repeat: 1 to 164
  int repeats = 0;     // of the pattern list in each file
  int minutes = 0;     // of the main reading phase
  int blockSeconds = 0;  // each block is read over and over in the repeat read
  bool cached = false;   // through the page cache, not direct I/O
};

// One copy: Vistamark has no log number, and its results file is one for all runs.
struct GraphicsSettings {
  int minutes = 1;  // reliability mode: 15 tests of 4 x minutes seconds on the heaviest scene
  bool benchmark = false;  // instead: 16 tests of 10 seconds, four scenes in four modes
  int width = 0;   // 0: the program's own 1280
  int height = 0;  // 0: the program's own 720
  bool offScreen = false;  // into a buffer of the window's size, no display needed
};

// The card check (cardcheck). Sizes in bytes, 0: the program's own default; the knobs
// below --keep are the tests' (small files, short runs), hidden from users.
struct CardSettings {
  std::string folder;  // empty: the results folder
  bool speedOnly = false;
  bool fillOnly = false;
  unsigned long long fillLimit = 0;
  bool keep = false;
  unsigned long long fileSize = 0, stepSize = 0, margin = 0, speedSize = 0;
  int runSeconds = 0, runs = 0, progressSeconds = 0;
};

// Every load at once for one length: the copies of each (0 leaves it out). The programs'
// own settings follow from the length (session/session_plan.h, fitToMix).
inline constexpr int kLeftOut = -1;  // --burnin 0, where kAllCores is all

struct MixSettings {
  int minutes = 10;
  int burnin = kAllCores;  // or kLeftOut
  int memory = 1;
  int storage = 1;
  int graphics = 1;  // Vistamark keeps one results file: at most one copy
};

// The firmware's "now" flags --fail-on names (bits 0-3 of get_throttled).
inline constexpr unsigned kFailOnUnderVoltage = 1u << 0;
inline constexpr unsigned kFailOnCapped = 1u << 1;
inline constexpr unsigned kFailOnThrottled = 1u << 2;
inline constexpr unsigned kFailOnSoftLimit = 1u << 3;

struct Request {
  std::string command;  // burnin, memory, loops, storage, graphics, card, all, mix
  int interval = 1;     // seconds between monitor and throttling samples
  int idleSeconds = 0;      // monitor and sampler only, before the load
  int cooldownSeconds = 0;  // and after it
  int statusEvery = 30;     // seconds between plain status lines (not on a terminal)
  bool quiet = false;       // nothing on the console but the verdict
  unsigned failOn = 0;      // kFailOn... flags that make the verdict FAIL
  // failOn is mix's own under-voltage, not asked: where no flags can be read (a PC) it
  // looks at nothing and fails nothing.
  bool failOnByDefault = false;
  // The kernel's classes that make the verdict FAIL: bit n for kernel_log::kAllClasses[n].
  unsigned failOnKernel = 0;
  bool failOnCardClass = false;  // --fail-on card-class: a card below A1 fails
  std::optional<double> maxTemp;  // degrees C that stop the load
  std::optional<double> minInputVolts;  // the lowest the 5 V input may read during the load
  std::string out = ".";
  std::string label;  // the session's name in comparisons; empty: its folder's
  std::string prometheus;    // the node exporter's textfile; empty: none
  std::string samplesJsonl;  // a JSON line per sample; "-": standard output; empty: none
  std::vector<std::string> sessions;  // compare: the results folders
  std::vector<std::string> launcher;  // a command that starts the programs (an emulator)
  double toolTimeLimit = shell::kTimeLimitSeconds;  // seconds each firmware question is given
  BurninSettings burnin;
  MemorySettings memory;
  LoopsSettings loops;
  StorageSettings storage;
  GraphicsSettings graphics;
  CardSettings card;
  MixSettings mix;
};

}  // namespace boardsuite
