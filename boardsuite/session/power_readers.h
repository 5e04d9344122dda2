// The supply and power readings the sampler takes at each interval beside get_throttled:
// the firmware tool's pmic_read_adc (every rail, the core's and the 5 V input in one
// answer), else measure_volts core, RAPL's package power where the board has no such rails, and every
// hwmon fan. A question the tool refuses, answers outside its layout or leaves
// unanswered before it ever answered soundly is "not measured": noted once, when first
// seen (for the console), and not asked again. Once a question has answered soundly, a
// damaged, refused or late answer is that interval's reading missing, and it is asked on.
#pragma once

#include "judge/session_record.h"
#include "session/stopping.h"

#include "fan_speeds.h"
#include "package_power.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace boardsuite {

class PowerReaders {
 public:
  PowerReaders(std::string tool, double timeLimit, const std::string& sysfs);

  // One interval's readings, taken at session seconds at. False when a stop ended a wait
  // for the tool (the reading is then no reading). A reading slower than the interval
  // is said once.
  bool read(double at, double interval, const StopPipe& stop, PowerReading& reading);
  // The tool gave no answer in its time (to these questions, or to get_throttled): no
  // more questions to it. From any thread: taken at the next reading.
  bool silent() const { return silent_; }
  void toolFellSilent() { toldSilent_ = true; }

  const std::vector<std::string>& fanNames() const { return fanNames_; }
  // What the board's power was read from so far (kRailsPowerSource, RAPL's), or empty.
  const std::string& powerSource() const { return source_; }
  // Why the input volts were not read, where the tool refused or failed the question.
  const std::string& inputVoltsProblem() const { return inputProblem_; }
  double cpuSeconds = 0;  // of the tool's processes
  // What was not measured, each said once, since the last call (from any thread).
  std::vector<std::string> takeNotes();

 private:
  // One question to the tool and where it stands.
  struct Question {
    const char* query;
    bool asked;           // still asked
    bool sound = false;   // answered soundly once: a bad answer since is one reading missing
    bool missSaid = false;
  };
  struct Asked {
    bool answered = false;  // within the time limit (a stop's end is none)
    bool stopped = false;
    bool refused = false;  // answered, but not with a reading
    std::string text;
    double seconds = 0;  // it took
  };
  Asked ask(const Question& question, const StopPipe& stop);
  // A question that gave a reading; one slower than the interval is said once.
  void sound(Question& question, const Asked& asked, double interval);
  // A question that gave no reading: one missing, or not asked again (what: the readings
  // it takes).
  void missed(Question& question, const Asked& asked, const std::string& what, double at);
  void fallSilent(const char* query);
  std::string refusedWhy(const Question& question) const;
  void note(const std::string& line);
  std::string why(const Asked& asked) const;
  // "the firmware tool T said \"...\" (status 2)".
  std::string toolWords(const std::string& said, int status) const;

  const std::string tool_;
  const double timeLimit_;
  sensors::FanSpeeds fans_;
  sensors::PackagePower package_;
  std::vector<std::string> fanNames_;
  const bool standin_;
  std::string source_;
  std::string inputProblem_;
  Question rails_;
  Question input_;   // asked once the rails came without the input
  Question core_;    // spared where the rails' answer held the core's rail
  bool inputTried_ = false;
  bool railsInput_ = false;  // the rails' answer held the input, the core's rail
  bool railsCore_ = false;
  bool slowSaid_ = false;
  std::atomic<bool> silent_{false};
  std::atomic<bool> toldSilent_{false};
  std::mutex notesLock_;
  std::vector<std::string> notes_;
};

}  // namespace boardsuite
