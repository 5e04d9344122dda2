// One verdict for the whole session: a line per copy (passes, errors, speed minimum /
// median / maximum) and PASS or FAIL. A copy that could not start, died, was stopped,
// or whose results file is missing, unreadable or cut short never passes: the verdict
// says what is missing and where. A mix's copy stopped at the mix's length is complete
// up to its last whole pass.
#pragma once

#include "judge/session_record.h"

#include <optional>
#include <string>
#include <vector>

namespace boardsuite {

// Exit statuses of the front-end.
inline constexpr int kSound = 0;
inline constexpr int kErrorReported = 1;
inline constexpr int kNotMade = 2;

struct SpeedRange {
  double min = 0;
  double median = 0;
  double max = 0;
};

struct CopyVerdict {
  std::string label;
  std::string stage;
  std::string load;  // the program's load (ProgramRun::load)
  std::string resultsFile;
  std::string unit;
  int passes = 0;
  int passesExpected = 0;
  int errors = 0;  // checks the program reported as failed
  std::optional<SpeedRange> speed;
  std::vector<Pass> passList;
  bool passesDiffer = false;  // ProgramRun::passesDiffer
  double startedAt = -1;
  double endedAt = -1;
  std::vector<std::string> errorLines;
  std::vector<std::string> problems;  // what kept the copy from a complete run
  // The session ended it, or never started it, on an interruption or the temperature
  // limit: its problems are the stop's, not its own.
  bool stopped = false;
  bool sound() const { return errors == 0 && problems.empty(); }
  // It could not run to its end by itself: it died, could not start, or left its results
  // file short.
  bool cutShort() const { return !problems.empty() && !stopped; }
  // What its speed is shown and compared with: its stage's other copies, or in a stage of
  // several loads (mix) those of its own load ("mix-memory").
  std::string group() const { return speedGroup(stage, load); }
  static std::string speedGroup(const std::string& stage, const std::string& load) {
    return load.empty() || load == stage ? stage : stage + "-" + load;
  }
};

struct Verdict {
  std::vector<CopyVerdict> copies;
  std::vector<std::string> notes;  // said beside the verdict, not part of it (the monitor)
  bool interrupted = false;
  bool pass = false;
  int exitStatus = kNotMade;
};

std::optional<SpeedRange> speedRange(const std::vector<Pass>& passes);

// A copy that ends more than this share of the length asked before it ends early.
inline constexpr double kEarlyShare = 0.25;
// "intstress L1 ended early: after 0:14 of the 1:00 asked", for a copy that ended by
// itself (not stopped) that early in a stage of one length, having failed or died; none
// otherwise.
std::optional<std::string> earlyEnd(const CopyRecord& copy, const StageTime& stage);

CopyVerdict judgeCopy(const CopyRecord& copy);
Verdict judge(const SessionRecord& record);

}  // namespace boardsuite
