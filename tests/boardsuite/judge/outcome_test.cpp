// The verdict's four outcomes and their exit statuses, on scripted sessions: throttling
// in the load passes with its words, --fail-on and the temperature limit fail, an
// under-voltage is named as the supply's, an interruption is one line.
#include "named_session.h"
#include "report/session_report.h"
#include "session/live_status.h"

#include <csignal>
#include <functional>
#include <tuple>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace boardsuite;

namespace {

SessionReport session(const std::string& name) { return scripted::namedReport(name); }

}  // namespace

// Throttling alone does not fail a board: both words share the same exit status, and the hot
// session differs only in its word and the durations after it.
TEST(Outcome, ThrottlingInTheLoadPassesWithItsWords) {
  const SessionReport cool = session("fan");
  EXPECT_EQ(verdictWord(cool), "PASS");
  EXPECT_EQ(verdictStatus(cool), kSound);
  // Compared whole, so that a clean pass carries no reasons or notes behind the word.
  EXPECT_EQ(verdictLine(cool), " Verdict: PASS\n");

  const SessionReport hot = session("heatsink");
  EXPECT_EQ(verdictWord(hot), "PASS-THROTTLED");
  EXPECT_EQ(verdictStatus(hot), kSound);
  EXPECT_TRUE(verdictLine(hot).starts_with(" Verdict: PASS-THROTTLED: throttled for ")) << verdictLine(hot);
  EXPECT_NE(verdictLine(hot).find(" of the load's 8:00: throttled "), std::string::npos) << verdictLine(hot);
  EXPECT_NE(verdictLine(hot).find("soft temperature limit "), std::string::npos) << verdictLine(hot);
  // The index into flagSeconds is the flag's bit number: 2 is throttled and 3 the soft temperature
  // limit.
  const LoadThrottling load = loadThrottling(hot);
  EXPECT_GT(load.flagSeconds[3], load.flagSeconds[2]) << "the soft limit comes first and stays";
  // Flags that stay up into the cool-down must not count, so the total cannot exceed the load's
  // own length.
  EXPECT_LE(load.seconds, hot.phases.loadEnd - hot.phases.loadStart);
}

TEST(Outcome, FailOnTheFlagsAsked) {
  // The heatsink session shows the throttled and soft limit flags. Asking for either one, or for
  // all four with 0xF, fails it; asking only for capped or under-voltage finds nothing and leaves
  // the ordinary throttled pass.
  const std::vector<std::pair<unsigned, std::string>> cases = {
      {kFailOnThrottled, "FAIL"}, {kFailOnSoftLimit, "FAIL"}, {0xFu, "FAIL"},
      {kFailOnCapped, "PASS-THROTTLED"}, {kFailOnUnderVoltage, "PASS-THROTTLED"}};
  for (const auto& [flags, word] : cases) {
    // A fresh session each round, so that one case's request cannot leak into the next.
    SessionReport report = session("heatsink");
    report.request.failOn = flags;
    EXPECT_EQ(verdictWord(report), word) << flags;
    EXPECT_EQ(verdictStatus(report), word == "FAIL" ? kErrorReported : kSound) << flags;
    if (word == "FAIL") {
      EXPECT_NE(verdictLine(report).find(": --fail-on: "), std::string::npos) << verdictLine(report);
    }
  }
}

// An under-voltage points at the supply, so it is reported even when it was seen outside the load,
// unlike the flags that say how well the board is cooled.
TEST(Outcome, UnderVoltageIsTheSupplysWhenever) {
  SessionReport report = session("fan");
  // Once, since boot only, in the idle phase.
  report.record.throttle.front().bits = 0x10000u;
  // Without a gate the word stays PASS, but the line still carries the note about the supply.
  EXPECT_EQ(verdictWord(report), "PASS");
  EXPECT_NE(verdictLine(report).find("under-voltage seen (since boot): a supply problem"), std::string::npos)
      << verdictLine(report);
  // Asked for explicitly, the gate fails on the since-boot bit too, even though the only reading
  // that has it lies in the idle phase.
  report.request.failOn = kFailOnUnderVoltage;
  EXPECT_EQ(verdictWord(report), "FAIL");
  EXPECT_EQ(verdictStatus(report), kErrorReported);
}

TEST(Outcome, TemperatureLimitAndErrorsFail) {
  SessionReport limited = session("fan");
  limited.request.maxTemp = 55;
  // Times in the record count from the session's start. The load begins at 60 s, so 125 is printed
  // as 1:05 into the load.
  limited.record.limitAt = 125;
  limited.record.limitCelsius = 55.2;
  EXPECT_EQ(verdictStatus(limited), kErrorReported);
  EXPECT_NE(verdictLine(limited).find("FAIL: the temperature limit of 55.0 C was reached at 1:05 into the load ("), std::string::npos)
      << verdictLine(limited);
  EXPECT_NE(verdictLine(limited).find("55.2 C: the load was stopped"), std::string::npos);

  SessionReport errors = session("heatsink");
  errors.verdict.copies[1].errors = 2;
  // The heatsink session also throttled, but once errors are reported the line gives them as its
  // only reason.
  EXPECT_EQ(verdictLine(errors), " Verdict: FAIL: 2 errors reported\n");
  EXPECT_EQ(verdictStatus(errors), kErrorReported);

  SessionReport died = session("fan");
  // A copy that died changes both the problem list and the stored exit status, and the final
  // status must keep the difference between a run that was not made and an error that was found.
  died.verdict.copies[0].problems.push_back("died of signal KILL");
  died.verdict.exitStatus = kNotMade;
  EXPECT_EQ(verdictWord(died), "FAIL");
  EXPECT_EQ(verdictStatus(died), kNotMade);
}

TEST(Outcome, InterruptedIsOneLine) {
  SessionReport stopped = session("stopped");
  stopped.request.out = "/srv/results";
  // 260 s into the session is 200 s into the load, hence the 3:20 in the line.
  stopped.record.interruptedAt = 260;
  stopped.record.interruptedIn = "stage burnin (1 of 1)";
  EXPECT_EQ(verdictStatus(stopped), kInterrupted);
  const std::string line = verdictLine(stopped);
  EXPECT_TRUE(line.starts_with(" Verdict: INTERRUPTED: by Ctrl-C at 3:20 into the load (")) << line;
  EXPECT_TRUE(line.ends_with(" UTC) in stage burnin (1 of 1); the partial files are in /srv/results, each copy's "
                             "detail in summary.json\n"))
      << line;
  // The longer text has a place for how each copy ended. When every copy was stopped by the same
  // interruption, repeating that there would only bury the single line that explains it.
  const std::string text = verdictText(stopped);
  EXPECT_EQ(text.find("was stopped by"), std::string::npos) << "the one line says it\n" << text;
  // Errors found before the stop still fail the board.
  stopped.verdict.copies[0].errors = 1;
  // An error found counts for more than the stop, so an interrupted session can still end as FAIL.
  EXPECT_EQ(verdictWord(stopped), "FAIL");
}

TEST(StatusLine, EveryPartInItsPlace) {
  // The values are picked to show the rounding: 65.4 s gives 1:05, 3725 s stays in minutes as
  // 62:05, and 61.25 prints as 61.2. Of 0x50005 only the low bits 1 and 4 are named, since the
  // high ones tell of the past.
  StatusView view;
  view.phase = "load";
  view.stage = "memory";
  view.stageNumber = 2;
  view.stageCount = 5;
  view.elapsed = 65.4;
  view.remaining = 3725;
  view.celsius = 61.25;
  view.armMHz = 1500;
  view.throttlingMeasured = true;
  view.throttle = 0x50005u;
  view.speed = StageSpeed{2950.4, "MB/s"};
  EXPECT_EQ(statusLine(view), " memory (2 of 5)  1:05 elapsed  62:05 left  61.2 C  1500 MHz  under-voltage, throttled  2950 MB/s");
  // Left at its defaults apart from phase and remaining time: the phase stands where the stage
  // would, missing readings show dashes, and 9.6 s rounds up to 0:10.
  StatusView idle;
  idle.phase = "idle";
  idle.remaining = 9.6;
  EXPECT_EQ(statusLine(idle), " idle  0:00 elapsed  0:10 left  -- C  -- MHz  throttling not available");
  // The supply's readings as one group, each where measured.
  view.inputVolts = 5.084;
  view.boardWatts = 9.44;
  view.fanRpm = 2980.4;
  EXPECT_EQ(statusLine(view), " memory (2 of 5)  1:05 elapsed  62:05 left  61.2 C  1500 MHz  under-voltage, throttled  "
                              "5.08 V 9.4 W 2980 rpm  2950 MB/s");
  // Unlike temperature and clock, the supply's readings leave no dashes behind. A missing one
  // drops out, and the watts move up next to the flags.
  view.inputVolts.reset();
  view.fanRpm.reset();
  view.speed.reset();
  EXPECT_TRUE(statusLine(view).ends_with("  under-voltage, throttled  9.4 W")) << statusLine(view);
  // Each low bit has its own word, and 0xE joins three of them in bit order. 0x70000 holds
  // since-boot bits only, so nothing is wrong at this moment.
  const std::vector<std::pair<unsigned, std::string>> words = {
      {0, "ok"}, {0x70000u, "ok"}, {1, "under-voltage"}, {2, "capped"}, {4, "throttled"}, {8, "soft limit"},
      {0xE, "capped, throttled, soft limit"}};
  for (const auto& [bits, said] : words) EXPECT_EQ(throttleNowWords(bits), said) << bits;
}

// The verdict's status wins; a file that could not be written turns only a sound 0 into 3.
TEST(Outcome, TheVerdictsStatusWinsOverAFileNotWritten) {
  SessionReport failed = session("heatsink");
  failed.verdict.copies[0].errors = 1;
  SessionReport notMade = session("fan");
  notMade.verdict.copies[0].problems.push_back("died of signal KILL");
  notMade.verdict.exitStatus = kNotMade;
  // The cases cover each outcome word, and FAIL with both of its statuses, because an unwritten
  // file may change the first two rows and must leave the others alone.
  const std::vector<std::tuple<SessionReport, std::string, int>> cases = {
      {session("fan"), "PASS", 0},
      {session("heatsink"), "PASS-THROTTLED", 0},
      {failed, "FAIL", kErrorReported},
      {notMade, "FAIL", kNotMade},
      {session("stopped"), "INTERRUPTED", kInterrupted},
  };
  for (const auto& [report, word, status] : cases) {
    EXPECT_EQ(outcome(report).exitStatus, status) << word;
    // The second argument says that a file could not be written. The word must stay the same, as
    // the board did no worse for it.
    const Outcome unwritten = outcome(report, true);
    EXPECT_EQ(unwritten.word, word);
    EXPECT_EQ(unwritten.exitStatus, status == 0 ? 3 : status) << word;
    EXPECT_EQ(verdictLine(report, true), verdictLine(report)) << "the verdict's words stay";
  }
}

// A gate that could not look: no flags read during the load fails --fail-on, naming the tool's words once.
TEST(Outcome, FailOnWithoutFlagsFailsNamingWhy) {
  SessionReport report = session("fan");
  // Each answer loses its bits but keeps its time: the tool was asked and gave nothing usable.
  // That is not the same as answers of zero, which would mean no throttling.
  for (ThrottleReading& reading : report.record.throttle) reading.bits.reset();
  report.record.firmwareTool = "/usr/bin/vcgencmd";
  report.record.firmwareSaid = "VCHI initialization failed";
  report.record.firmwareStatus = 255;
  // The figures drawn from the readings are made again after the edit, so that the report does not
  // mix old ones with the changed record.
  summariseTimeline(report, report.record.throttle, report.request.interval);
  // Missing flags matter only to a gate that needs them, so without --fail-on the verdict is a
  // plain pass.
  EXPECT_EQ(verdictLine(report), " Verdict: PASS\n") << "nothing asked of the flags";
  report.request.failOn = 0xFu;
  EXPECT_EQ(verdictLine(report),
            " Verdict: FAIL: --fail-on: the throttling flags could not be read during the load: the firmware tool "
            "/usr/bin/vcgencmd said \"VCHI initialization failed\" (status 255)\n");
  EXPECT_EQ(verdictStatus(report), kErrorReported);
  const std::string text = verdictText(report);
  EXPECT_EQ(text.find("VCHI"), std::string::npos) << "said once, in the verdict's line\n" << text;
  // Flags read at rest only do not judge the load.
  report.record.throttle.front().bits = 0u;
  EXPECT_EQ(verdictWord(report), "FAIL");
  report.record.throttle.back().bits = 0u;
  EXPECT_EQ(verdictWord(report), "FAIL") << "the cool-down's answer is not the load's";
  // A third of the way through the readings lies within the load. One answer there is enough for
  // the gate to have looked, and it shows no flag.
  report.record.throttle[report.record.throttle.size() / 3].bits = 0u;
  EXPECT_EQ(verdictWord(report), "PASS");
}

TEST(Outcome, FailOnUnderVoltageAndOthersNamesEachOnce) {
  SessionReport report = session("heatsink");
  report.request.failOn = kFailOnUnderVoltage | kFailOnThrottled | kFailOnSoftLimit;
  // Wherever the throttled bit is up, the under-voltage bits for now and since boot are added. The
  // supply's flag is then present during the load as well, and could be listed both among the
  // load's flags and in its own reason.
  for (ThrottleReading& reading : report.record.throttle)
    if (reading.bits && (*reading.bits & 0x4u)) *reading.bits |= 0x10001u;
  const std::string line = verdictLine(report);
  EXPECT_EQ(verdictStatus(report), kErrorReported);
  EXPECT_TRUE(line.starts_with(" Verdict: FAIL: --fail-on: throttled ")) << line;
  EXPECT_NE(line.find(", soft temperature limit "), std::string::npos) << line;
  // The under-voltage gets its own reason, after the thermal flags and without a duration.
  EXPECT_TRUE(line.ends_with(" during the load; --fail-on: under-voltage seen\n")) << line;
  // Counts every occurrence in the line, because the checks above would still pass if the flag
  // were also listed among the load's.
  std::size_t named = 0;
  for (std::size_t at = line.find("under-voltage"); at != std::string::npos; at = line.find("under-voltage", at + 1))
    ++named;
  EXPECT_EQ(named, 1u) << line;
}

// A monitor that gave no sample lines measured nothing: no plain PASS.
TEST(Outcome, NoSamplesIsNoPass) {
  // The throttle answers stay in the record, so the missing samples alone must be enough to refuse
  // a pass.
  SessionReport report = session("fan");
  report.samples.clear();
  EXPECT_EQ(verdictLine(report), " Verdict: FAIL: the monitor Thermwatch gave no samples: the board was not measured\n");
  // The status is that of a run not made: without measurements the board was not found faulty, it
  // was not judged.
  EXPECT_EQ(verdictStatus(report), kNotMade);
}

// Time no answer stands for is unknown, said as such, and not counted as unthrottled.
TEST(Outcome, AGapIsSaidAndNotCountedAsUnthrottled) {
  SessionReport report = session("heatsink");
  // The load begins at 60 s, so the hole covers 160 to 220 s of the session. Both bounds are
  // exclusive, which keeps readings exactly on them.
  const double from = report.phases.loadStart + 100, to = report.phases.loadStart + 160;
  // The samples and the throttle answers are separate lists, and both are cut to make the hole
  // look like a session that was held up.
  std::erase_if(report.record.throttle, [&](const ThrottleReading& r) { return r.at > from && r.at < to; });
  std::erase_if(report.samples, [&](const TimelineSample& s) { return s.at > from && s.at < to; });
  // The list of gaps is worked out from the samples and answers, so it has to be made again after
  // the cut and before the check on its size.
  summariseTimeline(report, report.record.throttle, report.request.interval);
  ASSERT_EQ(report.gaps.size(), 1u);
  const LoadThrottling load = loadThrottling(report);
  // The answers come every 2 s: the last before the gap stands for 2 of its 62 s.
  EXPECT_DOUBLE_EQ(load.unmeasured, 60);
  const std::string line = verdictLine(report);
  // The load's 8:00 less the unknown 1:00 leaves 7:00 as the measured time, and the throttled time
  // is given out of that.
  EXPECT_TRUE(line.starts_with(" Verdict: PASS-THROTTLED: throttled for 6:02 of the load's 7:00 measured, 1:00 not "
                               "measured: throttled 0:28, soft temperature limit 6:02"))
      << line;
  const std::string text = verdictText(report);
  EXPECT_NE(text.find(" Throttled during the load: 6:02 of 7:00 measured, 1:00 not measured ("), std::string::npos)
      << text;
  EXPECT_NE(text.find(" Note: no samples from 1:40 to 2:40 into the load (1:00 not measured): the session was held up\n"),
            std::string::npos)
      << text;
  EXPECT_NE(reportSvg(report).find(">no samples<"), std::string::npos) << "the gap is marked in the picture";
  const nlohmann::json summary = nlohmann::json::parse(summaryJson(report));
  EXPECT_EQ(summary["throttling"]["load_seconds_not_measured"], 60.0);
  // The JSON gives gaps on the session's clock, while the console note above says 1:40 to 2:40
  // into the load for the same gap.
  EXPECT_EQ(summary["throttling"]["gaps"], nlohmann::json::parse(R"([{"from_seconds": 160.05, "to_seconds": 220.05}])"));
  // Unthrottled with a gap: PASS, with the unknown time said.
  SessionReport cool = session("fan");
  // Only the answers are cut this time and the samples stay whole, so the note speaks of the
  // throttling and not of missing samples.
  std::erase_if(cool.record.throttle, [&](const ThrottleReading& r) { return r.at > from && r.at < to; });
  EXPECT_EQ(verdictLine(cool), " Verdict: PASS: 1:00 of the load's throttling not measured\n");
}

// The limit reached at rest: no load's figures, no cool-down, the load said never to have started.
TEST(Outcome, LimitInTheIdlePhaseSaysTheLoadNeverStarted) {
  SessionReport report = session("fan");
  report.verdict.copies.clear();
  // The load is given no length at the moment the idle phase ends, and loadBegan is cleared to
  // mark it as one that did not happen. Equal times alone could pass for a very short load.
  report.phases.loadStart = report.phases.loadEnd = 30;
  report.phases.idleEnd = 30;
  report.phases.cooldownEnd.reset();
  report.phases.loadBegan = false;
  report.request.maxTemp = 36;
  report.record.limitAt = 30;
  report.record.limitCelsius = 36.4;
  // Samples and answers after the stop are dropped so that the record ends where the session did.
  // The cooling figures are then made again, otherwise they would still describe the full run.
  std::erase_if(report.samples, [](const TimelineSample& s) { return s.at > 30; });
  std::erase_if(report.record.throttle, [](const ThrottleReading& r) { return r.at > 30; });
  report.cooling = coolingFigures(report.samples, report.phases, {});
  const std::string line = verdictLine(report);
  // With no load there is no load clock, so the moment is told from the session's start.
  EXPECT_TRUE(line.starts_with(" Verdict: FAIL: the temperature limit of 36.0 C was reached at 0:30 into the session (")) << line;
  EXPECT_TRUE(line.ends_with(" UTC) in the idle phase, 36.4 C: the load never started\n")) << line;
  const std::string text = verdictText(report);
  for (const char* said : {"\n No copies ran: the load never started\n",
                           "   peak                   36.", " C   in the idle phase: the load never started\n",
                           "   cool-down            none: the load never started\n"})
    EXPECT_NE(text.find(said), std::string::npos) << said << " in\n" << text;
  // No sentence may place anything on a clock that did not start, in whichever part of the report
  // it appears.
  EXPECT_EQ(text.find("into the load"), std::string::npos) << text;
  EXPECT_EQ(text.find("Copy "), std::string::npos) << text;
  EXPECT_TRUE(nlohmann::json::parse(summaryJson(report))["phases"]["load"].is_null()) << "no load, not one of no length";
  // The samples table names the phase of each row, so a row marked as load or cool-down would
  // contradict the verdict.
  const std::string csv = samplesCsv(report);
  EXPECT_EQ(csv.find(",load,"), std::string::npos) << csv;
  EXPECT_EQ(csv.find(",cooldown,"), std::string::npos) << csv;
}

// --max-temp that could not look for part of the load (no samples, or samples without a
// temperature) says how much, as the throttling's unknown time is said.
TEST(Outcome, MaxTempThatCouldNotLookSaysHowMuch) {
  SessionReport cool = session("fan");
  const double from = cool.phases.loadStart + 100, to = cool.phases.loadStart + 160;
  // Only the samples are cut, since they hold the temperature. The throttle answers stay complete,
  // so nothing is said about throttling.
  std::erase_if(cool.samples, [&](const TimelineSample& s) { return s.at > from && s.at < to; });
  summariseTimeline(cool, cool.record.throttle, cool.request.interval);
  EXPECT_EQ(verdictLine(cool), " Verdict: PASS\n") << "no limit asked";
  cool.request.maxTemp = 90;
  // The last sample before stands for an interval (2 s) of the 60.
  EXPECT_EQ(verdictLine(cool), " Verdict: PASS: 0:58 of the load's temperature not measured\n");
  // Five samples without a reading, an interval each.
  int unread = 0;
  // Five samples after the hole keep their time but lose the temperature. At 2 s each they add 10
  // s, and 0:58 becomes 1:08.
  for (TimelineSample& s : cool.samples)
    if (s.at > to && unread < 5) s.celsius.reset(), ++unread;
  EXPECT_EQ(verdictLine(cool), " Verdict: PASS: 1:08 of the load's temperature not measured\n");
  EXPECT_EQ(nlohmann::json::parse(summaryJson(cool))["limit"]["load_seconds_not_measured"], 68.0);
  // Once the limit was reached the verdict no longer depends on the unknown time, so the line
  // leaves it out.
  cool.record.limitAt = to + 20;
  cool.record.limitCelsius = 91;
  EXPECT_EQ(verdictLine(cool).find("not measured"), std::string::npos) << verdictLine(cool);

  SessionReport hot = session("heatsink");
  hot.request.maxTemp = 95;
  // The load's last 30 s and the cool-down's first 10 s.
  std::erase_if(hot.samples,
                [&](const TimelineSample& s) { return s.at > hot.phases.loadEnd - 30 && s.at < hot.phases.loadEnd + 10; });
  // The last sample kept is 30 s before the load's end and stands for 2 s, which leaves 28 s
  // unknown. The 10 s missing from the cool-down do not count, as the limit's unknown time is the
  // load's.
  summariseTimeline(hot, hot.record.throttle, hot.request.interval);
  const std::string line = verdictLine(hot);
  EXPECT_TRUE(line.starts_with(" Verdict: PASS-THROTTLED: throttled for ")) << line;
  EXPECT_TRUE(line.ends_with("; 0:28 of the load's temperature not measured\n")) << line;
}

// Counts in words, the clock named for the board, a moment with no sign of its own.
TEST(Outcome, WordsFitTheirNumbersAndTheBoard) {
  // One copy for one minute, to see that both words take the singular.
  SessionReport one = scripted::namedReport("copies1");
  one.request.burnin.minutes = 1;
  EXPECT_NE(verdictText(one).find(" burnin: 1 copy of emberfloat2 for 1 minute\n"), std::string::npos)
      << verdictText(one);
  SessionReport four = session("heatsink");
  EXPECT_NE(verdictText(four).find(" burnin: 4 copies of emberfloat2 for "), std::string::npos);
  EXPECT_NE(verdictText(four).find("\n ARM clock: 900 to 1400 MHz\n"), std::string::npos);
  // Only the machine name changes, and with it the name of the clock; the range of 900 to 1400 MHz
  // stays.
  four.board.machine = "x86_64";
  EXPECT_NE(verdictText(four).find("\n CPU clock: 900 to 1400 MHz\n"), std::string::npos);
  // A peak found a fraction of a second before the load would round to a zero with a minus sign,
  // which must not show.
  four.cooling.peakAtSeconds = -0.3;
  EXPECT_NE(verdictText(four).find(" C   at 0:00 into the load\n"), std::string::npos) << verdictText(four);
  // The peak is the load's: never a moment before it.
  four.cooling.peakAtSeconds = -12;
  // The two figures treat a negative time differently: the peak is held at 0:00, while a first
  // throttle before the load is real news and is told as 0:04 before it.
  four.cooling.firstThrottleSeconds = -4;
  EXPECT_NE(verdictText(four).find(" C   at 0:00 into the load\n"), std::string::npos) << verdictText(four);
  EXPECT_NE(verdictText(four).find("   first throttle         0:04     before the load\n"), std::string::npos)
      << verdictText(four);
}

// --min-input-volts: the load's lowest input below the limit fails naming it and its
// moment; a limit with no input reading of the load fails as an unreadable --fail-on does.
TEST(Outcome, MinInputVoltsJudgesTheLoadsLowest) {
  // The second case sits on the edge: a lowest input of 4.80 V with a limit of 4.8 passes, as only
  // a value below the limit counts. In the last case the 5.08 V was read before the load, and the
  // interrupted session is not failed for its unreadable input.
  const struct {
    std::optional<double> limit;
    std::vector<std::pair<double, std::optional<double>>> volts;  // seconds into the load, volts
    bool interrupted;
    std::string word;
    std::string reason;  // the start of the first reason, where FAIL
  } cases[] = {
      {4.9, {{5, 5.08}, {30, 4.86}, {60, 4.80}, {90, 5.0}}, false, "FAIL",
       "--min-input-volts 4.90 V: the input was below 4.90 V for "},
      {4.8, {{5, 5.08}, {60, 4.80}}, false, "PASS", ""},
      {std::nullopt, {{5, 4.0}}, false, "PASS", ""},
      {4.9, {{5, std::nullopt}}, false, "FAIL",
       "--min-input-volts: the input volts could not be read during the load: the firmware tool /usr/bin/vcgencmd "
       "said \"error=2\" (status 2)"},
      {4.9, {{-5, 5.08}, {5, std::nullopt}}, true, "INTERRUPTED", ""},
  };
  for (const auto& c : cases) {
    SessionReport report = session("fan");
    report.request.minInputVolts = c.limit;
    report.record.firmwareTool = "/usr/bin/vcgencmd";
    report.record.inputVoltsProblem = "the firmware tool /usr/bin/vcgencmd said \"error=2\" (status 2)";
    report.verdict.interrupted = c.interrupted;
    // The scripted supply readings are dropped so that the lowest value comes from this case
    // alone. The figures are made again once the new ones are in, since changing the record does
    // not update them.
    report.record.power.clear();
    for (const auto& [into, volts] : c.volts)
      report.record.power.push_back({report.phases.loadStart + into, volts, std::nullopt, std::nullopt, {}});
    report.power = powerFigures(report.record, report.phases);
    const Outcome said = outcome(report);
    const std::string line = verdictLine(report);
    EXPECT_EQ(said.word, c.word) << line;
    if (c.word != "FAIL") continue;
    EXPECT_EQ(said.exitStatus, kErrorReported);
    ASSERT_FALSE(said.reasons.empty());
    EXPECT_TRUE(said.reasons[0].starts_with(c.reason)) << said.reasons[0];
    // Among the failing cases, only the one with real voltages has several readings, so this skips
    // the unreadable one, which has no lowest value or moment to name.
    if (c.volts.size() > 1) {
      // The moment on the load's clock, with its time of day.
      EXPECT_TRUE(said.reasons[0].ends_with("; lowest 4.80 V at 1:00 (" +
                                            utcText(report.record.startedWall, report.phases.loadStart + 60).substr(11, 8) +
                                            " UTC) (times from the load's start)"))
          << said.reasons[0];
    }
  }
}

// Every gate and limit failing beside a copy that died: both causes said, and the status of
// a run that could not be made. A program's own error keeps its 1; copies the limit
// stopped did not die.
TEST(Outcome, AFailedGateDoesNotHideACopyThatDied) {
  // Puts three input readings in the load, at 5, 30 and 60 s. Passing no value keeps the readings
  // but leaves their volts empty, so one helper covers both a low supply and an unreadable one.
  const auto inputAt = [](SessionReport& report, std::optional<double> volts) {
    report.request.minInputVolts = 4.8;
    report.record.firmwareTool = "/usr/bin/vcgencmd";
    report.record.power.clear();
    for (double into : {5.0, 30.0, 60.0})
      report.record.power.push_back({report.phases.loadStart + into, volts, std::nullopt, std::nullopt, {}});
    report.power = powerFigures(report.record, report.phases);
  };
  // Each row makes one gate or limit fail by itself, on the session that suits it, and gives the
  // start of the reason expected for it.
  const struct {
    const char* gate;
    const char* session;
    std::function<void(SessionReport&)> fail;
    std::string reason;
  } gates[] = {
      {"--fail-on seen", "heatsink", [](SessionReport& r) { r.request.failOn = kFailOnThrottled; },
       "--fail-on: throttled "},
      {"--fail-on unread", "fan",
       [](SessionReport& r) {
         for (ThrottleReading& reading : r.record.throttle) reading.bits.reset();
         r.request.failOn = 0xFu;
       },
       "--fail-on: the throttling flags could not be read during the load: "},
      {"--max-temp", "fan",
       [](SessionReport& r) {
         r.request.maxTemp = 55;
         r.record.limitAt = 125;
         r.record.limitCelsius = 55.2;
         // Copy 0 is left out because the second half of the test makes it die. The others are
         // marked as stopped, so that their short runs are put down to the limit and not to the
         // programs.
         for (std::size_t i = 1; i < r.verdict.copies.size(); ++i) {
           r.verdict.copies[i].problems.push_back("was stopped by the temperature limit after 8 passes");
           r.verdict.copies[i].stopped = true;
         }
       },
       "the temperature limit of 55.0 C was reached at 1:05 into the load ("},
      {"--min-input-volts low", "fan", [&](SessionReport& r) { inputAt(r, 4.50); },
       "--min-input-volts 4.80 V: the input was below 4.80 V for "},
      {"--min-input-volts unread", "fan", [&](SessionReport& r) { inputAt(r, std::nullopt); },
       "--min-input-volts: the input volts could not be read during the load: "},
      {"errors reported", "fan", [](SessionReport& r) { r.verdict.copies[1].errors = 2; }, "2 errors reported"},
  };
  const std::string died = "a program did not run to its end";
  for (const auto& g : gates) {
    SCOPED_TRACE(g.gate);
    const bool ownError = g.reason == "2 errors reported";
    // First the gate alone: exactly one reason and the status of an error found. For the
    // temperature limit this also shows that stopped copies add no reason of their own.
    SessionReport alone = session(g.session);
    g.fail(alone);
    const Outcome gateOnly = outcome(alone);
    EXPECT_EQ(gateOnly.word, "FAIL");
    EXPECT_EQ(gateOnly.exitStatus, kErrorReported);
    ASSERT_EQ(gateOnly.reasons.size(), 1u) << verdictLine(alone);
    EXPECT_TRUE(gateOnly.reasons[0].starts_with(g.reason)) << gateOnly.reasons[0];

    // Built anew, so that the death is the only difference from the run just checked.
    SessionReport report = session(g.session);
    g.fail(report);
    report.verdict.copies[0].problems.push_back("died of signal KILL");
    report.verdict.pass = false;
    // Set by hand to what the copies' own verdict would hold: an error reported by a program takes
    // precedence over a copy that died, otherwise the run counts as not made.
    report.verdict.exitStatus = ownError ? kErrorReported : kNotMade;
    const Outcome both = outcome(report);
    EXPECT_EQ(both.word, "FAIL");
    EXPECT_EQ(both.exitStatus, ownError ? kErrorReported : kNotMade);
    const std::string line = verdictLine(report);
    EXPECT_NE(line.find(g.reason), std::string::npos) << line;
    EXPECT_NE(line.find(died), std::string::npos) << line;
    const nlohmann::json summary = nlohmann::json::parse(summaryJson(report));
    EXPECT_EQ(summary["exit_status"], both.exitStatus);
    // Both causes must reach the summary as separate entries, so a reader of the JSON sees the
    // death beside the gate.
    EXPECT_EQ(summary["verdict_reasons"].size(), 2u) << summary["verdict_reasons"];
  }
}

// A limit that could look for only part of the load passes saying how much it could not,
// as the throttling's unknown time is said: a hole in the readings, readings that stop.
TEST(Outcome, MinInputVoltsSaysTheLoadItCouldNotLookAt) {
  // With readings every 2 s, a hole from 100 to 120 drops those at 102 to 118. The reading at 100
  // stands for 2 of the 20 s, which leaves 0:18. In the second case the last reading, at 2 s,
  // lasts until 4 s, and 7:56 of the 8:00 is unknown.
  const struct {
    const char* session;
    double holeFrom, holeTo;  // seconds into the load without an input reading
    std::string line;
  } cases[] = {
      {"fan", 100, 120, " Verdict: PASS: 0:18 of the load's input volts not measured\n"},
      // The readings stop 2 s into the load: the rest is unknown, not above the limit.
      {"fan", 3, 1e9, " Verdict: PASS: 7:56 of the load's input volts not measured\n"},
      // One missing reading is no gap: the readings on either side stand for it.
      {"fan", 99, 101, " Verdict: PASS\n"},
      {"heatsink", 100, 120, ""},
  };
  for (const auto& c : cases) {
    SessionReport report = session(c.session);
    report.request.minInputVolts = 4.8;
    report.record.power.clear();
    for (double at = 0; at <= report.phases.loadEnd; at += report.request.interval) {
      const double into = at - report.phases.loadStart;
      // Readings exactly on the hole's edges are kept, and so are those before the load, where the
      // offset is negative.
      if (into > c.holeFrom && into < c.holeTo) continue;
      report.record.power.push_back({at, 5.0, std::nullopt, std::nullopt, {}});
    }
    report.power = powerFigures(report.record, report.phases);
    const std::string line = verdictLine(report);
    if (!c.line.empty()) {
      EXPECT_EQ(line, c.line);
    } else {
      // Beside the throttling's words.
      EXPECT_TRUE(line.starts_with(" Verdict: PASS-THROTTLED: throttled for ")) << line;
      EXPECT_TRUE(line.ends_with("; 0:18 of the load's input volts not measured\n")) << line;
    }
    // Unknown time is reported but does not fail the board, as long as some of the load was
    // measured.
    EXPECT_EQ(verdictStatus(report), kSound);
  }
  // Interrupted, the limit is not judged at all.
  SessionReport stopped = session("stopped");
  stopped.request.minInputVolts = 4.8;
  // A single reading leaves nearly the whole load unmeasured, which would earn a note if the
  // session had run to its end.
  stopped.record.power = {{stopped.phases.loadStart + 1, 5.0, std::nullopt, std::nullopt, {}}};
  stopped.power = powerFigures(stopped.record, stopped.phases);
  EXPECT_EQ(outcome(stopped).word, "INTERRUPTED");
  EXPECT_EQ(verdictLine(stopped).find("input volts"), std::string::npos);
}

// A supply below the limit for much of the load says how long, from when, how low and by
// how much it sagged from rest; summary.json carries the same figures, null without a
// limit.
TEST(Outcome, MinInputVoltsSaysHowLongAndHowFar) {
  SessionReport report = session("fan");
  // The sag is measured from the input at rest, so without an idle phase there would be nothing to
  // compare with.
  ASSERT_TRUE(report.phases.idleStart.has_value());
  const double start = report.phases.loadStart;
  // A reading a second, the first below at 0:15 into the load, the last at 2:59.
  const int interval = report.request.interval = 1;
  report.record.power.clear();
  for (double at = 0; at < start; at += interval) report.record.power.push_back({at, 5.08, std::nullopt, std::nullopt, {}});
  for (double into = 0; start + into <= report.phases.loadEnd; into += interval) {
    // The readings from 15 to 179 s are 165 in number, or 2:45 at one a second. The single dip to
    // 4.62 V lies below 4.7 while the 4.72 V around it does not, so the two limits give different
    // durations and starting moments.
    const double volts = into == 60 ? 4.62 : into >= 15 && into < 180 ? 4.72 : 5.0;
    report.record.power.push_back({start + into, volts, std::nullopt, std::nullopt, {}});
  }
  // Builds the expected moment the way the reason prints it: minutes on the load's clock, then the
  // time of day cut out of the full date text.
  auto moment = [&](double at) {
    return minutesText(at - start) + " (" + utcText(report.record.startedWall, at).substr(11, 8) + " UTC)";
  };
  const struct {
    std::optional<double> limit;
    std::string reason;  // empty: PASS
  } cases[] = {
      {4.8, "--min-input-volts 4.80 V: the input was below 4.80 V for 2:45 of the load, from " + moment(start + 15) +
                "; lowest 4.62 V at " + moment(start + 60) + ", 0.46 V below its 5.08 V at rest (times from the "
                "load's start)"},
      {4.7, "--min-input-volts 4.70 V: the input was below 4.70 V for " + minutesText(interval) + " of the load, from " +
                moment(start + 60) + "; lowest 4.62 V at " + moment(start + 60) +
                ", 0.46 V below its 5.08 V at rest (times from the load's start)"},
      {4.6, ""},
      {std::nullopt, ""},
  };
  for (const auto& c : cases) {
    report.request.minInputVolts = c.limit;
    // The limit and the interval are handed over here, as the time below the limit is counted
    // while the figures are made. Changing the request alone would leave the old count in place.
    report.power = powerFigures(report.record, report.phases, c.limit, interval);
    const Outcome said = outcome(report);
    const nlohmann::json power = nlohmann::json::parse(summaryJson(report))["power"];
    // The sag and the moment of the lowest input do not depend on a limit, so they are the same in
    // every case: 5.08 less 4.62 is 0.46.
    EXPECT_EQ(power["input_volts_sag"], 0.46);
    EXPECT_EQ(power["input_volts_min_at_seconds"], start + 60);
    if (c.reason.empty()) {
      EXPECT_NE(said.word, "FAIL") << verdictLine(report);
      // A limit that was kept gives zero seconds and no starting moment. Without a limit both are
      // null, because nothing was compared.
      if (c.limit) {
        EXPECT_EQ(power["seconds_below_min_input_volts"], 0.0);
        EXPECT_TRUE(power["below_min_input_volts_from_seconds"].is_null());
        EXPECT_NE(supplyText(report.power, report.phases).find(", a sag of 0.46 V; never below 4.60 V under load"), std::string::npos)
            << supplyText(report.power, report.phases);
      } else {
        EXPECT_TRUE(power["seconds_below_min_input_volts"].is_null());
        EXPECT_TRUE(power["below_min_input_volts_from_seconds"].is_null());
        EXPECT_EQ(supplyText(report.power, report.phases).find("below"), std::string::npos);
      }
      continue;
    }
    EXPECT_EQ(said.word, "FAIL");
    ASSERT_FALSE(said.reasons.empty());
    EXPECT_EQ(said.reasons[0], c.reason);
    // Under 4.8 V the 165 readings count a second each; under 4.7 V the lone dip counts for one
    // interval.
    EXPECT_EQ(power["seconds_below_min_input_volts"], *c.limit == 4.8 ? 165.0 : interval);
    EXPECT_EQ(power["below_min_input_volts_from_seconds"], start + (*c.limit == 4.8 ? 15 : 60));
  }
  report.request.minInputVolts = 4.8;
  report.power = powerFigures(report.record, report.phases, 4.8, interval);
  // The supply line is built from the figures alone and repeats what the verdict says, so the two
  // must agree on 2:45 and 0:15.
  EXPECT_EQ(supplyText(report.power, report.phases),
            " Supply: 5.08 V at rest, lowest 4.62 V at 1:00 into the load, a sag of 0.46 V; below 4.80 V for 2:45 of "
            "the load, from 0:15 into it\n");
}

// Ctrl-C after the supply failed: the verdict is FAIL and says the stop and its moment
// beside the failure, so that the copies' short counts are explained.
TEST(Outcome, AStopBesideAFailureIsSaid) {
  SessionReport stopped = session("stopped");
  stopped.request.minInputVolts = 4.8;
  stopped.record.interruptedAt = 260;
  stopped.record.interruptedIn = "stage burnin (1 of 1)";
  // The second reading, at 4.5 V, breaks the limit before the stop at 260 s. That is what turns an
  // interrupted session into a failed one.
  stopped.record.power = {{stopped.phases.loadStart + 1, 5.0, std::nullopt, std::nullopt, {}},
                          {stopped.phases.loadStart + 3, 4.5, std::nullopt, std::nullopt, {}}};
  stopped.power = powerFigures(stopped.record, stopped.phases, 4.8, stopped.request.interval);
  const Outcome said = outcome(stopped);
  EXPECT_EQ(said.word, "FAIL");
  EXPECT_EQ(said.exitStatus, kErrorReported);
  // The failure comes first and the stop second, since the first reason is the one that decided
  // the word.
  ASSERT_EQ(said.reasons.size(), 2u) << verdictLine(stopped);
  EXPECT_TRUE(said.reasons[0].starts_with("--min-input-volts 4.80 V: the input was below 4.80 V for ")) << said.reasons[0];
  EXPECT_EQ(said.reasons[1], "stopped by Ctrl-C at 3:20 into the load (" + utcText(stopped.record.startedWall, 260).substr(11, 8) +
                                 " UTC) in stage burnin (1 of 1): the files are partial");
  // Up to here the signal was left at its default, which reads as Ctrl-C; any other stop is told
  // by its signal's name.
  stopped.record.interruptedBy = SIGTERM;
  EXPECT_TRUE(outcome(stopped).reasons[1].starts_with("stopped by SIGTERM at 3:20 into the load (")) << outcome(stopped).reasons[1];
  // Not stopped, no word of a stop.
  SessionReport whole = session("fan");
  whole.request.minInputVolts = 4.8;
  whole.record.power = {{whole.phases.loadStart + 3, 4.5, std::nullopt, std::nullopt, {}}};
  whole.power = powerFigures(whole.record, whole.phases, 4.8, whole.request.interval);
  EXPECT_EQ(outcome(whole).reasons.size(), 1u) << verdictLine(whole);
}

// mix's own under-voltage gate fails a sagging supply, but where no flags can be read (a
// PC) it fails nothing; asked for, it fails as any --fail-on that could not look.
TEST(Outcome, MixsOwnUnderVoltageGate) {
  // The gate is the same in every row. What differs is whether the command brought it along or the
  // user asked for it, and whether the flags could be read. The default gate fails only on an
  // under-voltage seen now, while the requested one also fails on unread flags and on since-boot
  // bits.
  const struct {
    bool byDefault;
    bool flagsRead;
    unsigned bits;  // the answers' from 30 s into the load
    std::string word;
    std::string reason;
  } cases[] = {
      {true, true, 0x50005u, "FAIL", "--fail-on: under-voltage seen"},
      {true, true, 0, "PASS", ""},
      {true, false, 0, "PASS", ""},
      {false, false, 0, "FAIL", "--fail-on: the throttling flags could not be read during the load: "},
      // A since-boot flag alone may be from before the session: mix's own gate leaves it to
      // the notes, a --fail-on given fails on it as ever.
      {true, true, 0x50000u, "PASS", "under-voltage seen (since boot): a supply problem"},
      {false, true, 0x50000u, "FAIL", "--fail-on: under-voltage seen (since boot)"},
  };
  for (const auto& c : cases) {
    SessionReport report = session("fan");
    report.request.command = "mix";
    report.request.failOn = kFailOnUnderVoltage;
    report.request.failOnByDefault = c.byDefault;
    // Zero bits in a row mean that the session's own answers are left as they are. Otherwise they
    // are replaced from 30 s into the load on, so the flags start within the load and not before
    // it.
    for (ThrottleReading& reading : report.record.throttle) {
      if (!c.flagsRead)
        reading.bits.reset();
      else if (c.bits != 0 && reading.at > report.phases.loadStart + 30)
        reading.bits = c.bits;
    }
    const Outcome said = outcome(report);
    EXPECT_EQ(said.word, c.word) << verdictLine(report);
    // Reasons are checked on a pass as well: the since-boot case passes, yet its first entry must
    // be the note about the supply.
    if (!c.reason.empty()) {
      ASSERT_FALSE(said.reasons.empty());
      EXPECT_TRUE(said.reasons[0].starts_with(c.reason)) << said.reasons[0];
    }
  }
}

TEST(Outcome, APassWithNoTemperatureSaysSo) {
  // Run on a plain pass and a throttled one, to show that the note is added at the end and leaves
  // the word as it was.
  for (const char* name : {"fan", "heatsink"}) {
    SessionReport report = session(name);
    const std::string word = verdictWord(report);
    const std::vector<std::string> measured = outcome(report).reasons;
    // The note must be absent while the samples still carry temperatures, otherwise finding it
    // later would prove nothing.
    EXPECT_EQ(std::count(measured.begin(), measured.end(), kTemperatureNotMeasured), 0) << name;
    for (TimelineSample& sample : report.samples) sample.celsius.reset();
    const Outcome said = outcome(report);
    EXPECT_EQ(said.word, word) << name;
    ASSERT_FALSE(said.reasons.empty()) << name;
    EXPECT_EQ(said.reasons.back(), "the temperature not measured: no sensor gave a reading") << name;
  }
  // One sample with a reading is a measured temperature.
  SessionReport some = session("fan");
  // Only the very first sample keeps its temperature, and it lies in the idle phase; that is
  // enough to show there is a sensor.
  for (std::size_t i = 1; i < some.samples.size(); ++i) some.samples[i].celsius.reset();
  EXPECT_EQ(verdictLine(some), " Verdict: PASS\n");
}

TEST(Outcome, ASlowPassKeepsItsDecimal) {
  SessionReport report = session("fan");
  // Small speeds keep one decimal, so 0.29 and 0.31 both print as 0.3 where a whole number would
  // show 0. The 12.6 is large enough to round to 13.
  report.verdict.copies[0].speed = SpeedRange{0.29, 0.31, 12.6};
  const std::string text = verdictText(report);
  EXPECT_NE(text.find("        0.3        0.3         13  "), std::string::npos) << text;
}

TEST(Outcome, SpeedHeldSaysWhyItIsNotGiven) {
  SessionReport report = session("fan");
  // The first entry has a share. The second has none because its passes differ, and the text says
  // so; the third has none for lack of data and gets a dash. The stage all-loops is printed under
  // the shorter name loops.
  report.cooling.speedHeld = {{"burnin", 0.9, false}, {"all-loops", std::nullopt, true}, {"memory", std::nullopt, false}};
  const std::string text = coolingText(report);
  EXPECT_NE(text.find("\n   speed held burnin      90.0 %   the last minute's median against the first's\n"
                      "   speed held loops     not given: its passes are different work\n"
                      "   speed held memory    -\n"),
            std::string::npos)
      << text;
}

TEST(Outcome, TheFullClockWithoutAnIdlePhaseIsTheLoadsFirstSeconds) {
  SessionReport report = session("fan");
  report.cooling.fullClockShare = 1.0;
  report.cooling.fullClockMHz = 1400;
  report.cooling.fullClockFrom = kFullClockSeen;
  EXPECT_NE(coolingText(report).find("of the load at 1400 MHz, the highest seen at rest\n"), std::string::npos);
  // Only the idle phase is taken away, and the source of the clock stays the same. The words must
  // then change, because there was no rest in which the highest clock could have been seen.
  report.phases.idleStart.reset();
  report.phases.idleEnd.reset();
  EXPECT_NE(coolingText(report).find("of the load at 1400 MHz, the highest of the load's first 10 s\n"),
            std::string::npos)
      << coolingText(report);
}
