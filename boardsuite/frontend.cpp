#include "frontend.h"

#include "board_identity.h"
#include "command_line.h"
#include "results_file.h"
#include "run_session.h"
#include "session_plan.h"
#include "session_report.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace boardsuite {

namespace {

// Every program the plan needs lies beside the front-end: otherwise nothing is started.
bool programsThere(const SessionPlan& plan) {
  std::vector<std::string> programs = {"Thermwatch"};
  for (const Stage& stage : plan.stages)
    for (const ProgramRun& run : stage.copies) programs.push_back(run.program);
  for (const std::string& program : programs) {
    if (access(programPath(program).c_str(), X_OK) != 0) {
      std::fprintf(stderr, "boardsuite: %s is missing: build or install the suite's programs beside boardsuite\n",
                   programPath(program).c_str());
      return false;
    }
  }
  return true;
}

bool folderReady(std::string& out) {
  std::error_code error;
  std::filesystem::create_directories(out, error);
  if (!std::filesystem::is_directory(out) || access(out.c_str(), W_OK | X_OK) != 0) {
    std::fprintf(stderr, "boardsuite: cannot use the results folder %s\n", out.c_str());
    return false;
  }
  out = std::filesystem::absolute(out).lexically_normal().string();
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return true;
}

}  // namespace

int runFrontend(int argc, const char* const* argv) {
  CommandLine commandLine = readCommandLine(argc, argv);
  if (!commandLine.request) return commandLine.status;
  Request request = *commandLine.request;
  if (!folderReady(request.out)) return kNotMade;

  const BoardIdentity board = identifyBoard();
  const SessionPlan plan = planSession(request, board.onlineCores);
  if (!programsThere(plan)) return kNotMade;

  catchEndingSignals();
  std::printf(" boardsuite %s: %d stage(s), results in %s; Ctrl-C stops it and still writes the verdict\n",
              request.command.c_str(), static_cast<int>(plan.stages.size()), request.out.c_str());
  std::fflush(stdout);
  const SessionReport report = makeReport(request, board, runSession(plan));

  std::fputs(verdictText(report).c_str(), stdout);
  const bool written = writeReportFiles(report);
  if (written) {
    std::printf(" Reports: %s/%s, %s/%s, %s/%s\n", request.out.c_str(), kSummaryFile, request.out.c_str(),
                kSamplesFile, request.out.c_str(), kReportFile);
  }
  std::fflush(stdout);
  return results::exitStatus(report.verdict.exitStatus);
}

}  // namespace boardsuite
