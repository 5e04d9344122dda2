// summary.json as its readers take it: a count the program gives no expectation for is
// null, not 0, and the exit status is the one the process ends with.
#include "report/session_report.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace boardsuite;

namespace {

// One sound copy with 3 passes done. Callers vary passesExpected, where 0 stands for no
// expectation, and then change single fields to see their effect in the JSON.
SessionReport reportWith(int passesExpected) {
  SessionReport report;
  report.request.command = "memory";
  CopyVerdict copy;
  copy.label = "intstress L1";
  copy.passes = 3;
  copy.passesExpected = passesExpected;
  report.verdict.copies.push_back(copy);
  report.verdict.exitStatus = kSound;
  report.verdict.pass = true;
  report.samples.push_back({1.0, 40.0, 1000, 1000, std::nullopt});
  return report;
}

}  // namespace

TEST(SummaryJson, PassesExpectedOnlyWhereTheProgramGivesACount) {
  // Parsing throws on malformed JSON, so each lookup also checks the whole document. The lambda
  // returns a json value, copied out before the parsed temporary is destroyed.
  const auto expected = [](int passesExpected) {
    return nlohmann::json::parse(summaryJson(reportWith(passesExpected)))["copies"][0]["passes_expected"];
  };
  EXPECT_TRUE(expected(0).is_null()) << expected(0);
  EXPECT_EQ(expected(12), 12);
  EXPECT_EQ(nlohmann::json::parse(summaryJson(reportWith(0)))["copies"][0]["passes"], 3);
}

TEST(SummaryJson, ExitStatusIsTheOneTheProcessEndsWith) {
  EXPECT_EQ(nlohmann::json::parse(summaryJson(reportWith(12)))["exit_status"], kSound);
  // The second argument wins over the verdict's own status: the report still holds kSound, yet 3
  // is written.
  EXPECT_EQ(nlohmann::json::parse(summaryJson(reportWith(12), 3))["exit_status"], 3);
}

TEST(SummaryJson, MixBurninCopiesAsGiven) {
  // The recorded value is what the mix settings must show, and runs says whether burnin also gets
  // settings of its own: kLeftOut is written as 0 and gets none.
  const struct {
    int burnin;
    nlohmann::json recorded;
    bool runs;
  } cases[] = {{kLeftOut, 0, false}, {kAllCores, "all", true}, {3, 3, true}};
  for (const auto& c : cases) {
    SessionReport report = reportWith(12);
    report.request.command = "mix";
    report.request.mix.burnin = c.burnin;
    const auto settings = nlohmann::json::parse(summaryJson(report))["settings"];
    EXPECT_EQ(settings["mix"]["burnin"], c.recorded) << c.burnin;
    EXPECT_EQ(settings.contains("burnin"), c.runs) << c.burnin;
  }
}

// Two CPUs allowed of fifteen online: the board says both, and the copies that ran together.
TEST(SummaryJson, TheCpusItCouldUseAndTheCopiesItRan) {
  SessionReport report = reportWith(12);
  report.board.onlineCores = 15;
  report.board.usableCpus = 2;
  // Set before the copy is duplicated, so the second counts as started too. The third gets -1, not
  // started, which leaves 2 of the 3 in copies_run.
  report.verdict.copies[0].startedAt = 1;
  CopyVerdict second = report.verdict.copies[0];
  second.label = "intstress L2";
  report.verdict.copies.push_back(second);
  CopyVerdict unstarted = second;
  unstarted.label = "intstress L3";
  unstarted.startedAt = -1;
  report.verdict.copies.push_back(unstarted);
  const nlohmann::json board = nlohmann::json::parse(summaryJson(report))["board"];
  EXPECT_EQ(board["online_cores"], 15);
  EXPECT_EQ(board["usable_cpus"], 2);
  EXPECT_EQ(board["copies_run"], 2);
  // Zero usable CPUs means the number is not known, so it is written as null.
  report.board.usableCpus = 0;
  EXPECT_TRUE(nlohmann::json::parse(summaryJson(report))["board"]["usable_cpus"].is_null());
}
