// Writes a scripted session's summary.json, samples.csv and report.svg into a folder, as
// a run of boardsuite would: for the tests of the pictures and for the fixture sessions.
//   boardsuite_make_session NAME FOLDER
#include "scripted_session.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
  boardsuite::scripted::SessionScript script;
  if (argc != 3 || !boardsuite::scripted::namedScript(argv[1], script)) {
    std::fprintf(stderr, "usage: boardsuite_make_session heatsink|fan|copies1|copies4|copies16|all|unmeasured|stopped|pi5 FOLDER\n");
    return 2;
  }
  std::error_code error;
  std::filesystem::create_directories(argv[2], error);
  boardsuite::SessionReport report = boardsuite::scripted::scriptedReport(script);
  report.request.out = argv[2];
  std::fputs(boardsuite::verdictText(report).c_str(), stdout);
  std::fputs(boardsuite::verdictLine(report).c_str(), stdout);
  return boardsuite::writeReportFiles(report, report.verdict.exitStatus) ? 0 : 3;
}
