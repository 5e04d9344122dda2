// summary.json as its readers take it: a count the program gives no expectation for is
// null, not 0, and the exit status is the one the process ends with.
#include "report/session_report.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace boardsuite;

namespace {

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
  const auto expected = [](int passesExpected) {
    return nlohmann::json::parse(summaryJson(reportWith(passesExpected)))["copies"][0]["passes_expected"];
  };
  EXPECT_TRUE(expected(0).is_null()) << expected(0);
  EXPECT_EQ(expected(12), 12);
  EXPECT_EQ(nlohmann::json::parse(summaryJson(reportWith(0)))["copies"][0]["passes"], 3);
}

TEST(SummaryJson, ExitStatusIsTheOneTheProcessEndsWith) {
  EXPECT_EQ(nlohmann::json::parse(summaryJson(reportWith(12)))["exit_status"], kSound);
  EXPECT_EQ(nlohmann::json::parse(summaryJson(reportWith(12), 3))["exit_status"], 3);
}

TEST(SummaryJson, MixBurninCopiesAsGiven) {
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
