// The supply and power readings the sampler takes at each interval beside get_throttled:
// the firmware tool's pmic_read_adc (every rail, the core's and the 5 V input in one
// answer), else measure_volts core, RAPL's package power where the board has no such rails, and every
// hwmon fan. A question the tool refuses, answers outside its layout or leaves
// unanswered is "not measured": noted once, when first seen (for the console), and not
// asked again.
#pragma once

#include "judge/session_record.h"
#include "session/stopping.h"

#include "fan_speeds.h"
#include "package_power.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace boardsuite {

class PowerReaders {
 public:
  PowerReaders(std::string tool, double timeLimit, const std::string& sysfs);

  // One interval's readings, taken at session seconds at. False when a stop ended a wait
  // for the tool (the reading is then no reading).
  bool read(double at, const StopPipe& stop, PowerReading& reading);
  // The tool gave no answer in its time (to these questions, or to get_throttled): no
  // more questions to it.
  bool silent() const { return silent_; }
  void toolFellSilent();

  const std::vector<std::string>& fanNames() const { return fanNames_; }
  // What the board's power was read from so far (kRailsPowerSource, RAPL's), or empty.
  const std::string& powerSource() const { return source_; }
  // Why the input volts were not read, where the tool refused or failed the question.
  const std::string& inputVoltsProblem() const { return inputProblem_; }
  double cpuSeconds = 0;  // of the tool's processes
  // What was not measured, each said once, since the last call (from any thread).
  std::vector<std::string> takeNotes();

 private:
  struct Asked {
    bool answered = false;
    bool refused = false;  // answered, but not with a reading
    std::string text;
  };
  Asked ask(const char* query, const StopPipe& stop);
  void giveUp(bool& asking, const std::string& what, const std::string& query);
  void note(const std::string& line);
  // "the firmware tool T said \"...\" (status 2)".
  std::string toolWords(const std::string& said, int status) const;

  const std::string tool_;
  const double timeLimit_;
  sensors::FanSpeeds fans_;
  sensors::PackagePower package_;
  std::vector<std::string> fanNames_;
  std::string source_;
  std::string inputProblem_;
  bool rails_ = true;      // pmic_read_adc still asked
  bool input_ = false;     // pmic_read_adc EXT5V_V asked: the rails came without the input
  bool core_ = true;       // measure_volts core still asked
  bool silent_ = false;
  std::mutex notesLock_;
  std::vector<std::string> notes_;
};

}  // namespace boardsuite
