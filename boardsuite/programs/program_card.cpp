// cardcheck as the front-end runs it: its command line and results file. Its reader lies
// in judge/card_log.cpp, beside the record it fills; the session's plan hands it over.
#include "programs/programs.h"

#include "card_lines.h"

namespace boardsuite {

ProgramRun cardRun(const CardSettings& settings) {
  ProgramRun run;
  run.program = "cardcheck";
  run.label = "cardcheck";
  run.load = "card";
  // The fill's write and its read are different work, and a card's speed may fall as it fills.
  run.passesDiffer = true;
  run.args = {"--folder", settings.folder.empty() ? "." : settings.folder};
  if (settings.speedOnly) run.args.push_back("--speed-only");
  if (settings.fillOnly) run.args.push_back("--fill-only");
  if (settings.keep) run.args.push_back("--keep");
  const auto size = [&](const char* option, unsigned long long bytes) {
    if (bytes > 0) run.args.insert(run.args.end(), {option, std::to_string(bytes)});
  };
  size("--fill-limit", settings.fillLimit);
  size("--file-size", settings.fileSize);
  size("--step-size", settings.stepSize);
  size("--margin", settings.margin);
  size("--speed-size", settings.speedSize);
  const auto count = [&](const char* option, int value) {
    if (value > 0) run.args.insert(run.args.end(), {option, std::to_string(value)});
  };
  count("--runs", settings.runs);
  count("--run-seconds", settings.runSeconds);
  count("--progress-seconds", settings.progressSeconds);
  run.resultsFile = card::kResultsFile;
  run.titleText = card::kTitle;
  // Written before the first byte of a test file: nothing shared with the monitor.
  run.readyText = card::kTitle;
  // A block not read back whole: the verdict's card lines say it.
  run.endStatus = 1;
  return run;
}

}  // namespace boardsuite
