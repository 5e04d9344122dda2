// programs/: the programs themselves. What was asked of them (request.h), how each is
// started, and one reader per program's results file, with the text helpers they share.
//
// The programs the front-end runs, one place each: how it starts one (command line,
// results file, the text that says its banner is written) and how it reads the run back.
// A further program plugs in with: its settings in request.h; a file program_<name>.cpp
// with its Run and its results-file reader, declared here, with tests on files the
// program itself made; one stage in session/session_plan.cpp; its subcommand in
// cli/command_line.cpp; its settings line in the verdict (report/session_report.cpp) and
// in summary.json (report/summary_json.cpp, its names in report/summary_fields.h).
// Verdict, timeline and report files need nothing more: they know copies, passes and
// speeds only.
#pragma once

#include "programs/request.h"
#include "programs/result_text.h"

#include <optional>
#include <string>
#include <vector>

namespace boardsuite {

// passesAsked: the passes the front-end asked for (0: as the file says).
using ResultReader = ProgramResult (*)(const std::string& runText, int passesAsked);
// Where the results file leaves the passes' speeds to the console (livloops): fills them
// in from what the program wrote there.
using ConsoleReader = void (*)(const std::string& console, ProgramResult& result);
// What a program that stopped short said of why on its standard error, in words; empty
// where it says nothing known (its first line is then quoted).
using ComplaintReader = std::string (*)(const std::string& complaints);

struct ProgramRun {
  std::string label;    // on the console and in the files: "emberfloat2 L1"
  std::string program;  // file name beside boardsuite
  // The load it gives, by the command that runs it alone: burnin, memory, loops, storage,
  // graphics (empty for the monitor).
  std::string load;
  int log = 0;          // its log number (0 where the program has none)
  std::vector<std::string> args;
  std::string resultsFile;  // in the results folder
  // In the results file, and on the console, once the banner and its boot settings
  // listing are written: the next program may start then without meeting this one over
  // the shared temporary files.
  std::string readyText;
  // The line that starts one run in the results file, which runs append to.
  std::string titleText;
  int passesAsked = 0;
  // Its passes are different work (tests, kernels, patterns): no one speed to hold.
  bool passesDiffer = false;
  int endStatus = 0;  // its exit status after a run to its end (beside 0)
  ResultReader read = nullptr;  // none for the monitor
  ConsoleReader readConsole = nullptr;
  ComplaintReader explainEnd = nullptr;
};

// emberfloat1 / emberfloat2: log<L>.txt.
ProgramRun burninRun(const BurninSettings& settings, int log);
ProgramResult readBurninLog(const std::string& text, int passesAsked = 0);

// intstress: logInt<L>.txt.
ProgramRun intstressRun(const MemorySettings& settings, int log);
ProgramResult readIntstressLog(const std::string& text, int passesAsked = 0);

// livloops in reliability mode: LoopsLog<L>.txt, its three parts as passes; their
// MFLOPS (each part's geometric mean over its 24 kernels) from the console.
ProgramRun loopsRun(const LoopsSettings& settings, int log);
ProgramResult readLivloopsLog(const std::string& text, int passesAsked = 0);
void readLivloopsConsole(const std::string& console, ProgramResult& result);

// storestress: IOlog<L>.txt. Its passes, in MB/s: the write phase, each stretch of the
// main reading phase between two of its progress lines, and the repeat read.
ProgramRun storageRun(const StorageSettings& settings, int log);
ProgramResult readStorestressLog(const std::string& text, int passesAsked = 0);
// What the settings come to: the size of each of the four data files, and the minimum
// reading time (the pattern count scales the program's default time).
double storageFileMbytes(const StorageSettings& settings);
double storageReadingMinutes(const StorageSettings& settings);
// Data file n (0 to 3) of the copy of this log number, in its folder: as the program names
// it (folder, "ztestz", log number, n).
inline constexpr int kStorageDataFiles = 4;
std::string storageDataFile(const std::string& folder, int log, int n);

// Vistamark: Vistamark.txt, one copy. Its tests are the passes, in frames per second:
// 15 on the heaviest scene (reliability mode), or 16 of four scenes in four modes.
ProgramRun graphicsRun(const GraphicsSettings& settings);
// What the settings come to, the program's defaults filled in.
struct GraphicsShape {
  int tests = 0;
  int testSeconds = 0;
  int width = 0;
  int height = 0;
};
GraphicsShape graphicsShape(const GraphicsSettings& settings);
ProgramResult readVistamarkLog(const std::string& text, int passesAsked = 0);
// Its texture files' failures, said on its console.
void readVistamarkConsole(const std::string& console, ProgramResult& result);
// Its display set-up's failed check, said on its standard error before it aborts.
std::string explainVistamarkEnd(const std::string& complaints);

// cardcheck: Cardlog.txt, one copy on the card's folder (the results folder by default).
// Its reader, readCardResult, lies in judge/card_log.h beside the record it fills.
ProgramRun cardRun(const CardSettings& settings);

// Thermwatch: Thermwatch.txt, samples of clock and temperature.
// A reading no sensor can give (firmware::plausibleCelsius, plausibleMHz) is none: no
// temperature, a clock of 0.
struct MonitorSample {
  double seconds = 0;  // since the monitor's first sample began, right after its banner
  std::optional<double> celsius;
  int scalingMHz = 0;
  int armMHz = 0;
};
struct MonitorLog {
  bool started = false;
  std::vector<MonitorSample> samples;
  bool cutShort = false;
};
ProgramRun monitorRun(int samples, int interval);
MonitorLog readMonitorLog(const std::string& text);
// One sample line; none for any other.
std::optional<MonitorSample> readMonitorLine(const std::string& line);

}  // namespace boardsuite
