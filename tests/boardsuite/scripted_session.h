// Whole sessions made up from a scripted board: a temperature that follows the load
// through a simple heat model, a clock the firmware lowers at its soft limit and at its
// throttling point, and passes whose speed follows the clock. They stand in for boards
// this machine cannot be (hot ones, cooled ones, ones with 16 cores) wherever the
// reports are drawn, compared or checked.
#pragma once

#include "report/session_report.h"

#include <string>
#include <vector>

namespace boardsuite::scripted {

struct StageScript {
  std::string stage;    // burnin, memory, loops, storage, graphics
  std::string program;  // the copies' labels: "<program> L<n>", or the program alone for one
  std::string unit;
  int copies = 1;
  double seconds = 60;
  double passSeconds = 15;
  double fullSpeed = 700;  // a pass's speed at the full clock
};

struct BoardScript {
  double ambientC = 40;   // at rest
  double loadRiseC = 45;  // what the full load would add, without throttling
  double tauSeconds = 90;
  bool temperatureMeasured = true;
  bool throttlingAnswered = true;
  bool clockMeasured = true;
};

// The supply and the fans as a Raspberry Pi 5 reads them: the input sags and the board's
// power rises with the load, the fan turns faster as the board heats.
struct PowerScript {
  bool inputVolts = false;
  bool boardWatts = false;
  int fans = 0;
  double restVolts = 5.08;
  double sagVolts = 0.22;  // at the full load
  double restWatts = 3.1;
  double loadWatts = 6.3;  // what the full load adds
};

struct SessionScript {
  std::string command = "burnin";
  std::string label;
  int interval = 2;
  double idleSeconds = 60;  // 0: none
  double cooldownSeconds = 120;
  double stopAt = -1;  // an interruption at that moment
  BoardScript board;
  PowerScript power;
  std::vector<StageScript> stages;
};

inline constexpr int kFullMHz = 1400;
inline constexpr int kSoftLimitMHz = 1200;
inline constexpr int kThrottledMHz = 900;
inline constexpr double kSoftLimitC = 60;
inline constexpr double kThrottleC = 80;

// The session the script describes, its figures worked out by the front-end's own code.
SessionReport scriptedReport(const SessionScript& script);

// By name: heatsink, fan, copies1, copies4, copies16, all, unmeasured, stopped, pi5.
bool namedScript(const std::string& name, SessionScript& script);

}  // namespace boardsuite::scripted
