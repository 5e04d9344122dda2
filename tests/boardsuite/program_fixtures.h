// Results files made by the programs' own drivers in the test's folder: a clean run, a
// run whose burn-in spoils one word of one pass (found by the burn-in's own check), an
// integer run with a changed word, a Livermore loops run with changed checksums, a
// storage run with a changed word on disk, and a file cut off in the middle of a line.
#pragma once

#include "burnin_driver.h"
#include "burnin_forms.h"
#include "burnin_state.h"
#include "capture_stdout.h"
#include "intstress_driver.h"
#include "intstress_fixtures.h"
#include "livloops_driver.h"
#include "pass_engine.h"
#include "results_file.h"
#include "run_state.h"
#include "storestress_driver.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace fixtures {

inline std::string fileText(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline int burninCalls = 0;
inline int spoiledCall = 0;  // 0: none

// emberfloat2's kernels, with one word changed after the given call: with one call a
// pass, that call's pass ends with a differing word.
inline void spoilingRunTests() {
  emberfloat::kEmberfloat2.runTests();
  if (++burninCalls == spoiledCall) emberfloat::x_cpu[7] += 0.5f;
}

// log<log>.txt of a burn-in of one minute (four passes, one kernel call each).
inline std::string burninLog(int log = 1, int spoilPass = 0) {
  burninCalls = 0;
  spoiledCall = spoilPass;
  const emberfloat::Form form{emberfloat::kEmberfloat2.versionText, emberfloat::kEmberfloat2.defaultSection,
                              &spoilingRunTests};
  std::ofstream("config.txt") << "arm_freq=1200\n";
  const std::string logText = std::to_string(log);
  const char* argv[] = {"emberfloat2", "L", logText.c_str(), "M", "1"};
  CaptureStdout console;
  results::resetForTests();
  emberfloat::runBurnin(5, argv, form, {0, stdin, "config.txt"});
  console.finish();
  return fileText("log" + logText + ".txt");
}

// logInt<log>.txt of a run with the given change to the data area.
inline std::string intstressLog(int log = 1, intstress::Tamper tamper = {}) {
  resetIntstress();
  intstress::RrunSecs = 0;  // one iteration a pass
  std::ofstream("config.txt") << "arm_freq=1200\n";
  const std::string logText = std::to_string(log);
  const char* argv[] = {"intstress", "L", logText.c_str()};
  intstress::Seams seams;
  seams.bootConfig = "config.txt";
  seams.tamper = std::move(tamper);
  CaptureStdout console;
  results::resetForTests();
  intstress::runIntstress(3, argv, seams);
  console.finish();
  return fileText("logInt" + logText + ".txt");
}

struct LivloopsRun {
  std::string log;      // LoopsLog<log>.txt
  std::string console;  // what it showed
};

// A reliability run as the S option starts it, with a short target per kernel (seam:
// the program's own hook that sees every checksum before it is compared).
inline LivloopsRun livloopsRun(int log = 1, livloops::ChecksumSeam seam = nullptr) {
  livloops::resetRun(0.01);
  livloops::reliability = 1;
  livloops::checksumSeam = seam;
  livloops::Seams seams;
  seams.runSecs = 0.01;
  CaptureStdout console;
  results::resetForTests();
  livloops::runTest(log, seams);
  LivloopsRun run;
  run.console = console.finish();
  livloops::checksumSeam = nullptr;
  run.log = fileText("LoopsLog" + std::to_string(log) + ".txt");
  return run;
}

// IOlog<log>.txt of a storage run in the test's folder with the given options (and L
// log); afterWrite may change the data files between writing and reading. Its " Press
// Enter" waits meet end of input.
inline std::string storestressLog(std::vector<const char*> args, int log = 1,
                                  std::function<void()> afterWrite = nullptr) {
  std::ofstream("config.txt") << "arm_freq=1200\n";
  std::ofstream("typed.txt").flush();
  const std::string logText = std::to_string(log);
  args.insert(args.begin(), "storestress");
  args.insert(args.end(), {"L", logText.c_str()});
  storestress::Seams seams;
  FILE* input = std::fopen("typed.txt", "r");
  seams.input = input;
  seams.bootConfig = "config.txt";
  seams.afterWrite = std::move(afterWrite);
  CaptureStdout console;
  results::resetForTests();
  storestress::runStorestress(static_cast<int>(args.size()), args.data(), seams);
  console.finish();
  std::fclose(input);
  return fileText("IOlog" + logText + ".txt");
}

// The text cut in the middle of the line that holds marker's n-th appearance.
inline std::string cutInside(const std::string& text, const std::string& marker, int n = 1) {
  std::size_t at = 0;
  for (int i = 0; i < n; ++i) at = text.find(marker, i == 0 ? 0 : at + 1);
  return text.substr(0, at + marker.size() / 2);
}

}  // namespace fixtures
