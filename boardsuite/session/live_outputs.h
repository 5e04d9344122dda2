// What a running session gives out besides its console: a Prometheus textfile for the
// node exporter's collector, rewritten whole at every status interval and at the end, and
// a stream of its samples as JSON lines. Both are written from the session's own thread.
#pragma once

#include "judge/card_record.h"
#include "kernel_log.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <sys/types.h>
#include <string>
#include <vector>

namespace boardsuite {

struct SessionReport;

// One copy's latest pass, and the errors it reported so far.
struct LiveCopy {
  std::string stage;
  std::string label;
  std::string unit;
  std::optional<double> speed;
  int errors = 0;
};

// The session as it stands: while it runs, or once it has ended.
struct LiveState {
  std::string command;
  std::string label;  // given, else the results folder's name
  std::string phase;  // idle, load, cooldown
  std::string stage;  // during the load
  std::optional<double> celsius;
  std::optional<double> peakCelsius;
  int armMHz = 0;                    // 0: not measured
  std::optional<unsigned> throttle;  // the firmware's latest answer
  double flagSeconds[4] = {};        // of the whole session with each now-flag set
  bool throttlingMeasured = false;   // some answer so far gave the flags
  // The supply and power readings at the moment, each none where not measured.
  std::optional<double> inputVolts;
  std::optional<double> boardWatts;
  std::optional<double> coreVolts;
  std::vector<std::pair<std::string, std::optional<double>>> fanRpm;  // every fan found
  std::vector<LiveCopy> copies;
  // The kernel's lines of each class so far (kernel_log::kAllClasses' order), where its
  // log is read.
  bool kernelRead = false;
  std::array<long long, kernel_log::kClasses> kernelLines{};
  // A card check's: its phase and progress while it runs, its record once it has ended.
  std::string cardPhase;
  std::uint64_t cardBytes = 0;
  double cardMBs = 0;
  std::optional<CardRecord> card;
  std::string verdict;  // empty while it runs
  std::time_t wallTime = 0;
};

// The verdict as a number: 0 PASS, 1 PASS-THROTTLED, 2 FAIL, 3 INTERRUPTED, 4 running.
int verdictValue(const std::string& word);
// A label value as the exposition format quotes it (backslash, double quote, newline).
std::string prometheusEscaped(const std::string& value);
std::string prometheusText(const LiveState& state);
// One sample's line (without its line end): seconds on the session's axis.
std::string sampleJson(double seconds, const LiveState& state);
// One of the kernel's lines as the stream gives it (without its line end):
// {"kernel":{"seconds":..,"class":..,"priority":..,"text":..,"cut":..}}.
std::string kernelLineJson(const kernel_log::Line& line);

// The ended session, as its reports say it: the end-of-run figures alone (verdict, errors,
// peak, the seconds with each flag, its end's time).
LiveState finalState(const SessionReport& report);
// The label the metrics carry.
std::string sessionLabel(const std::string& label, const std::string& out);

// Why the path cannot take an output, said before the session starts: its folder must be
// one that can be written, and what is there already a regular file (or, where fifo, a
// FIFO), never a symbolic link or a device; an empty path names none. Empty when it can;
// "-" is standard output.
std::string outputPathProblem(const std::string& path, bool fifo);

// The two outputs, each optional. A failed write of a file is said once on standard error
// (as any report file's) and the session goes on; the process then ends with status 3.
// A reader of the stream through a FIFO or a pipe is no record: one that is not there,
// falls behind or goes away costs lines, said once each, never a wait or the status.
class LiveOutputs {
 public:
  // prometheusPath empty: none; samplesPath empty: none, "-": standard output.
  LiveOutputs(std::string prometheusPath, std::string samplesPath, double metricsEvery);
  ~LiveOutputs();
  LiveOutputs(const LiveOutputs&) = delete;
  LiveOutputs& operator=(const LiveOutputs&) = delete;

  // What the metrics' verdict carries.
  std::string command;
  std::string label;

  bool wantsMetrics() const { return !prometheus_.empty(); }
  bool wantsSamples() const { return !samplesPath_.empty() && !ended_; }
  // Whether the metrics are due at this moment of the session (and, if so, due next an
  // interval later).
  bool metricsDue(double seconds);
  void writeMetrics(const LiveState& state);
  void writeSample(double seconds, const LiveState& state);
  void writeKernelLine(const kernel_log::Line& line);
  // The stream's last line given a moment to go out, and the stream closed.
  void finish();

 private:
  enum class Sent { all, stalled, gone, failed };
  void writeLine(const std::string& line);
  bool reachReader();
  Sent push();
  Sent stalled();
  void say(bool& said, const char* what);
  void fail(int error);
  void closeStream();

  std::string prometheus_;
  std::string samplesPath_;  // as given
  std::string samplesName_;  // in messages
  int fd_ = -1;
  bool ownFd_ = false;
  bool pipe_ = false;   // a FIFO, or standard output onto a pipe
  bool named_ = false;  // a FIFO by its name: another reader may open it later
  bool ended_ = false;  // no more lines
  std::string pending_;  // a line (or what the reader has not taken of it yet)
  bool begun_ = false;   // part of pending_ went out
  off_t whole_ = 0;      // the file's bytes in whole lines
  bool saidAbsent_ = false, saidStalled_ = false, saidGone_ = false;
  double every_;
  double nextMetrics_ = 0;
};

}  // namespace boardsuite
