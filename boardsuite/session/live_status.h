// What the console shows while a session runs: on a terminal one status line rewritten
// in place at every sample, elsewhere (a pipe, a journal) a plain line every so often,
// and each error a program reports said at once on a line of its own. The watchers read
// only what the monitor and the copies appended since they last looked.
#pragma once

#include "judge/card_record.h"
#include "programs/programs.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace boardsuite {

struct StageSpeed {
  double speed = 0;  // the median over the stage's copies of each one's latest pass
  std::string unit;
};

// One load's speed in a stage of several (mix): the median of its copies' latest passes.
struct LoadSpeed {
  std::string load;  // burnin, memory, storage, graphics, loops
  double speed = 0;
  std::string unit;
};

// Where the card check stands: its phase, the bytes done of those planned, its speed.
struct CardView {
  std::string phase;  // "speeds", "fill write", "fill read"
  std::uint64_t bytes = 0, of = 0;
  double mbPerSecond = 0;
};

struct StatusView {
  std::string phase;      // idle, load, cooldown
  std::string stage;      // during the load
  int stageNumber = 0;
  int stageCount = 0;
  double elapsed = 0;
  double remaining = 0;
  std::optional<double> celsius;
  int armMHz = 0;
  bool throttlingMeasured = false;
  std::optional<unsigned> throttle;  // the sampler's latest answer
  std::optional<StageSpeed> speed;
  // The sampler's latest supply and power readings; the first fan that gave a speed.
  std::optional<double> inputVolts;
  std::optional<double> boardWatts;
  std::optional<double> fanRpm;
  std::vector<LoadSpeed> loads;  // in place of speed where the stage runs several loads
  std::optional<CardView> card;  // a card check's, in place of its speed
};

// The "now" flags in words: ok, under-voltage, capped, throttled, soft limit.
std::string throttleNowWords(unsigned bits);
// The line in at most width characters: where the whole does not fit, the parts least
// wanted are left out, each whole (the order is in live_status.cpp).
std::string statusLine(const StatusView& view, std::size_t width = std::string::npos);
// The running loads' speeds into the view: a stage of one load's own (memory, burnin) by
// its speed alone, a stage of several (mix) by each load's name, also once one is left.
void putSpeeds(StatusView& view, const std::vector<LoadSpeed>& loads);

// The console's side of it.
class StatusConsole {
 public:
  enum class Mode { terminal, plain, quiet };
  // stream: standard output, or standard error where the samples take standard output.
  StatusConsole(Mode mode, double plainEvery, FILE* stream = stdout)
      : mode_(mode), plainEvery_(plainEvery), stream_(stream) {}

  // At every sample; a plain line only once its time has come.
  void show(const StatusView& view);
  // A line of its own, above the status line.
  void say(const std::string& line);
  // The status line taken away before the verdict.
  void clear();
  Mode mode() const { return mode_; }

 private:
  void put(const std::string& text);
  Mode mode_;
  double plainEvery_;
  FILE* stream_;
  double nextPlain_ = -1;
  std::string shown_;
};

// A growing file read from an offset on: what was appended since the last look.
class FileTail {
 public:
  void from(const std::string& path, std::uintmax_t offset) {
    path_ = path;
    offset_ = offset;
    text_.clear();
    linesTaken_ = 0;
  }
  // True when something was appended since the last look.
  bool grew();
  const std::string& text() const { return text_; }
  // The complete lines appended since the last call, once each.
  std::vector<std::string> newLines();

 private:
  std::string path_;
  std::uintmax_t offset_ = 0;
  std::string text_;
  std::size_t linesTaken_ = 0;
};

// One copy's results as they come: its passes' speeds and the errors it reported.
class CopyWatch {
 public:
  CopyWatch(const ProgramRun& run, const std::string& path, std::uintmax_t offset) : run_(run) { tail_.from(path, offset); }
  // The error lines not said before.
  std::vector<std::string> look();
  const std::optional<double>& latestSpeed() const { return latest_; }
  const std::string& unit() const { return unit_; }
  int errors() const { return countedErrors_; }
  const ProgramRun& run() const { return run_; }
  // Once it has ended its speed is no longer its load's now; what it wrote is still read.
  void end() { ended_ = true; }
  bool ended() const { return ended_; }
  // A card check's record as it stands (its progress lines).
  const std::optional<CardRecord>& card() const { return card_; }

 private:
  ProgramRun run_;
  FileTail tail_;
  std::size_t saidErrors_ = 0;
  int countedErrors_ = 0;
  std::optional<double> latest_;
  std::string unit_;
  bool ended_ = false;
  std::optional<CardRecord> card_;
};

}  // namespace boardsuite
