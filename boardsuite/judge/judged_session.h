// judge/: judging one. What a session measured (session_record.h), the copies' verdict,
// throttling, the timeline, the cooling figures and the one outcome (outcome.h).
//
// The session judged: what it measured (the record), the copies' verdict, the timeline of
// the monitor's samples with the firmware's answers, the phases and the cooling figures,
// gathered once. The outcome is decided from it and every report is written from it.
#pragma once

#include "judge/board_identity.h"
#include "judge/cooling.h"
#include "judge/power_figures.h"
#include "judge/session_record.h"
#include "judge/timeline.h"
#include "judge/verdict.h"
#include "programs/request.h"

#include <optional>
#include <string>
#include <vector>

namespace boardsuite {

struct SessionReport {
  Request request;
  BoardIdentity board;
  SessionRecord record;
  Verdict verdict;
  std::vector<TimelineSample> samples;
  std::vector<ClockFall> falls;
  std::vector<Stretch> stretches;
  std::vector<Stretch> gaps;  // of the monitor's samples or the sampler's answers
  // Of the monitor's samples alone: its gaps, and the time after a run of it that ended
  // before the session did with none after it.
  std::vector<Stretch> unsampled;
  bool throttlingAvailable = false;
  std::optional<unsigned> lastThrottle;  // the last answer of the firmware
  std::optional<double> peakCelsius;
  int minArmMHz = 0;  // 0 when no sample measured the clock
  int maxArmMHz = 0;
  Phases phases;
  CoolingFigures cooling;
  PowerFigures power;
  // The report files that could not be written, by path, in the order they were tried.
  std::vector<std::string> unwritten;
};

// Fills what the reports say of the timeline (clock falls, throttled stretches, the last
// answer, the peak temperature, the clock's range) from its samples and the firmware's
// throttling answers.
void summariseTimeline(SessionReport& report, const std::vector<ThrottleReading>& throttle, int interval);

SessionReport makeReport(const Request& request, const BoardIdentity& board, SessionRecord record);

}  // namespace boardsuite
