// The verdict's four outcomes and their exit statuses, on scripted sessions: throttling
// in the load passes with its words, --fail-on and the temperature limit fail, an
// under-voltage is named as the supply's, an interruption is one line.
#include "live_status.h"
#include "named_session.h"
#include "session_report.h"

#include <csignal>
#include <gtest/gtest.h>

using namespace boardsuite;

namespace {

// Fetches a scripted session's report by name; the tests change a few of its fields and check what
// verdictWord, verdictStatus, verdictLine and verdictText make of it. Each call returns a fresh
// report by value, so a change in one test cannot reach another. The outcome is worked out from
// the report's fields at the time of the call, which is why editing the request, the record or the
// verdict is enough to move it. The last test leaves reports aside and checks the live status line
// built from a StatusView.
SessionReport session(const std::string& name) { return scripted::namedReport(name); }

}  // namespace

TEST(Outcome, ThrottlingInTheLoadPassesWithItsWords) {
  const SessionReport cool = session("fan");
  EXPECT_EQ(verdictWord(cool), "PASS");
  EXPECT_EQ(verdictStatus(cool), kSound);
  EXPECT_EQ(verdictLine(cool), " Verdict: PASS\n");

  const SessionReport hot = session("heatsink");
  EXPECT_EQ(verdictWord(hot), "PASS-THROTTLED");
  // Throttling alone changes the word but not the exit status.
  EXPECT_EQ(verdictStatus(hot), kSound);
  // The throttled seconds come from the script's samples, so the line is checked by its fixed
  // pieces, not as a whole.
  EXPECT_TRUE(verdictLine(hot).starts_with(" Verdict: PASS-THROTTLED: throttled for ")) << verdictLine(hot);
  EXPECT_NE(verdictLine(hot).find(" of the load's 8:00: throttled "), std::string::npos) << verdictLine(hot);
  EXPECT_NE(verdictLine(hot).find("soft temperature limit "), std::string::npos) << verdictLine(hot);
  const LoadThrottling load = loadThrottling(hot);
  // flagSeconds is indexed by the flag's bit number: 2 is throttled, 3 the soft temperature limit.
  EXPECT_GT(load.flagSeconds[3], load.flagSeconds[2]) << "the soft limit comes first and stays";
  // Flags overlap in time, so adding up their seconds could exceed the load's length; the total
  // must not.
  EXPECT_LE(load.seconds, hot.phases.loadEnd - hot.phases.loadStart);
}

TEST(Outcome, FailOnTheFlagsAsked) {
  // This session shows throttling and the soft limit, so asking for either, or for all four flags
  // with 0xF, fails it. Capping and under-voltage did not occur, so asking for them leaves the
  // outcome as it was.
  const std::vector<std::pair<unsigned, std::string>> cases = {
      {kFailOnThrottled, "FAIL"}, {kFailOnSoftLimit, "FAIL"}, {0xFu, "FAIL"},
      {kFailOnCapped, "PASS-THROTTLED"}, {kFailOnUnderVoltage, "PASS-THROTTLED"}};
  for (const auto& [flags, word] : cases) {
    SessionReport report = session("heatsink");
    report.request.failOn = flags;
    EXPECT_EQ(verdictWord(report), word) << flags;
    EXPECT_EQ(verdictStatus(report), word == "FAIL" ? kErrorReported : kSound) << flags;
    if (word == "FAIL") {
      EXPECT_NE(verdictLine(report).find(": --fail-on: "), std::string::npos) << verdictLine(report);
    }
  }
}

TEST(Outcome, UnderVoltageIsTheSupplysWhenever) {
  SessionReport report = session("fan");
  // Once, since boot only, in the idle phase.
  report.record.throttle.front().bits = 0x10000u;
  // 0x10000 is bit 16, the since-boot partner of bit 0. It adds words to the line without turning
  // the pass into PASS-THROTTLED.
  EXPECT_EQ(verdictWord(report), "PASS");
  EXPECT_NE(verdictLine(report).find("under-voltage seen (since boot): a supply problem"), std::string::npos)
      << verdictLine(report);
  // The since-boot bit is enough for --fail-on, even though under-voltage is not present now.
  report.request.failOn = kFailOnUnderVoltage;
  EXPECT_EQ(verdictWord(report), "FAIL");
  EXPECT_EQ(verdictStatus(report), kErrorReported);
}

TEST(Outcome, TemperatureLimitAndErrorsFail) {
  SessionReport limited = session("fan");
  limited.request.maxTemp = 55;
  // 125 seconds appears as 2:05 in the line. The check below stops at the parenthesis because a
  // clock time follows.
  limited.record.limitAt = 125;
  limited.record.limitCelsius = 55.2;
  EXPECT_EQ(verdictStatus(limited), kErrorReported);
  EXPECT_NE(verdictLine(limited).find("FAIL: the temperature limit of 55.0 C was reached at 2:05 ("), std::string::npos)
      << verdictLine(limited);
  EXPECT_NE(verdictLine(limited).find("55.2 C: the load was stopped"), std::string::npos);

  SessionReport errors = session("heatsink");
  // This session is throttled as well, yet the exact line shows that reported errors take over the
  // reason completely.
  errors.verdict.copies[1].errors = 2;
  EXPECT_EQ(verdictLine(errors), " Verdict: FAIL: 2 errors reported\n");
  EXPECT_EQ(verdictStatus(errors), kErrorReported);

  SessionReport died = session("fan");
  // The verdict was already made, so the problem and the exit status are both set by hand to match
  // a copy that died.
  died.verdict.copies[0].problems.push_back("died of signal KILL");
  died.verdict.exitStatus = kNotMade;
  EXPECT_EQ(verdictWord(died), "FAIL");
  EXPECT_EQ(verdictStatus(died), kNotMade);
}

TEST(Outcome, InterruptedIsOneLine) {
  SessionReport stopped = session("stopped");
  stopped.request.out = "/srv/results";
  // 260 seconds is 4:20. The line is checked from both ends so that the clock time between them
  // stays open.
  stopped.record.interruptedAt = 260;
  stopped.record.interruptedIn = "stage burnin (1 of 1)";
  EXPECT_EQ(verdictStatus(stopped), kInterrupted);
  const std::string line = verdictLine(stopped);
  EXPECT_TRUE(line.starts_with(" Verdict: INTERRUPTED: by Ctrl-C at 4:20 (")) << line;
  EXPECT_TRUE(line.ends_with(" UTC) in stage burnin (1 of 1); the partial files are in /srv/results, each copy's "
                             "detail in summary.json\n"))
      << line;
  const std::string text = verdictText(stopped);
  EXPECT_EQ(text.find("was stopped by"), std::string::npos) << "the one line says it\n" << text;
  // Errors found before the stop still fail the board.
  stopped.verdict.copies[0].errors = 1;
  EXPECT_EQ(verdictWord(stopped), "FAIL");
}

TEST(StatusLine, EveryPartInItsPlace) {
  StatusView view;
  view.phase = "load";
  view.stage = "memory";
  view.stageNumber = 2;
  view.stageCount = 5;
  // 65.4 seconds shows as 1:05, and 3725 as 62:05: minutes run past 60 and no hours are shown.
  view.elapsed = 65.4;
  view.remaining = 3725;
  // 61.25 is an exact tie in binary and rounds to the even digit, giving 61.2.
  view.celsius = 61.25;
  view.armMHz = 1500;
  view.throttlingMeasured = true;
  // Bits 0, 2, 16 and 18 are set, but only the low two, the present state, get words.
  view.throttle = 0x50005u;
  view.speed = StageSpeed{2950.4, "MB/s"};
  EXPECT_EQ(statusLine(view), " memory (2 of 5)  1:05 elapsed  62:05 left  61.2 C  1500 MHz  under-voltage, throttled  2950 MB/s");
  StatusView idle;
  idle.phase = "idle";
  // 9.6 rounds up to 0:10. Readings that were never set show as dashes, and without stage numbers
  // there is no "of" part.
  idle.remaining = 9.6;
  EXPECT_EQ(statusLine(idle), " idle  0:00 elapsed  0:10 left  -- C  -- MHz  throttling not available");
  // 0x70000 holds only since-boot bits, so now is "ok"; 0xE is 2 + 4 + 8 and names three states in
  // bit order.
  const std::vector<std::pair<unsigned, std::string>> words = {
      {0, "ok"}, {0x70000u, "ok"}, {1, "under-voltage"}, {2, "capped"}, {4, "throttled"}, {8, "soft limit"},
      {0xE, "capped, throttled, soft limit"}};
  for (const auto& [bits, said] : words) EXPECT_EQ(throttleNowWords(bits), said) << bits;
}
