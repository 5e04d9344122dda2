// compare on the fixture sessions: a heatsink and a fan on the same board, and three
// folders that cannot be compared whole, each named with its reason.
#include "changed_fan.h"
#include "compare/compare.h"
#include "compare/compare_text.h"
#include "scripted_session.h"

#include "power_bounds.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

using namespace boardsuite;
using namespace boardsuite::compare_fixtures;

// The broken folders stand between and after the sound ones, which shows that a failure does not
// stop the loading and that the sessions keep the order they were given in.
TEST(Compare, BrokenFoldersAreNamedAndTheRestCompared) {
  const LoadedSessions loaded =
      loadSessions({fixture("heatsink"), fixture("no-summary"), fixture("fan"), fixture("future-format"),
                    fixture("cut-short"), fixture("nowhere")});
  ASSERT_EQ(loaded.sessions.size(), 2u);
  EXPECT_EQ(loaded.sessions[0].label, "heatsink");
  EXPECT_EQ(loaded.sessions[1].label, "fan");
  // The reasons come in the order of the arguments, each starting with the folder as it was given.
  // The whole list is compared, so a reason too many fails as well as one missing.
  const std::vector<std::string> expected = {
      fixture("no-summary") + ": no summary.json",
      fixture("future-format") + ": summary.json has format_version 2, which this boardsuite does not know (it reads 1)",
      fixture("cut-short") + ": samples.csv is cut short: 211 of the 331 samples the summary counts",
      fixture("nowhere") + ": no such folder",
  };
  EXPECT_EQ(loaded.leftOut, expected);
}

// Both sessions ran the same burn-in on the same board, so the differences checked here come from
// the cooling: peak, throttling, share of the time at full clock, and speed.
TEST(Compare, FiguresTellTheCoolingSetUpsApart) {
  const LoadedSessions loaded = loadSessions({fixture("heatsink"), fixture("fan")});
  ASSERT_EQ(loaded.sessions.size(), 2u);
  const ComparedSession& heatsink = loaded.sessions[0];
  const ComparedSession& fan = loaded.sessions[1];
  EXPECT_GT(*heatsink.peakC, *fan.peakC + 15);
  // A missing first throttle has two meanings, never throttled or not readable. The fan must
  // therefore also have throttlingAvailable true, which is what lets the table say never.
  ASSERT_TRUE(heatsink.firstThrottleSeconds);
  EXPECT_FALSE(fan.firstThrottleSeconds);
  EXPECT_TRUE(fan.throttlingAvailable);
  EXPECT_LT(*heatsink.fullClockShare, 0.5);
  // The optional is compared as a whole, so a share that was not measured fails here and is not
  // dereferenced.
  EXPECT_EQ(fan.fullClockShare, 1.0);
  ASSERT_EQ(heatsink.stages.size(), 1u);
  EXPECT_EQ(heatsink.stages[0].unit, "MFLOPS");
  EXPECT_LT(*heatsink.stages[0].medianSpeed, *fan.stages[0].medianSpeed);
  // Sample times are counted from the load's start. The load began one minute into the session, so
  // the first sample, taken at the session's 0, stands at -60.
  EXPECT_EQ(heatsink.samples.front().at, -60) << "aligned at the load's start";

  const std::string table = compareTable(loaded.sessions);
  EXPECT_NE(table.find(" heatsink  Raspberry Pi 3 Model B Plus Rev 1.3  burnin "), std::string::npos) << table;
  EXPECT_NE(table.find("never"), std::string::npos) << "the fan never throttled";
  EXPECT_NE(table.find("burnin 700 MFLOPS (100%)"), std::string::npos) << table;

  const std::string csv = compareCsv(loaded.sessions);
  // The whole heading is pinned because the order of the columns is relied on elsewhere: the
  // supply test below reads cells 12 to 19 by position. The stage columns come last, as their
  // number depends on the sessions.
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "label,folder,board_model,command,verdict,idle_c,peak_c,peak_at_seconds,steady_c,first_throttle_seconds,"
            "full_clock_share,cooldown_seconds,watts_peak,power_source,input_volts_min,input_volts_idle,"
            "input_volts_sag,input_volts_min_at_session_seconds,min_input_volts,seconds_below_min_input_volts,"
            "kernel_classes,burnin_median_speed,burnin_unit,burnin_speed_held");
  // The heading and the two rows each end in a line break, the last row included.
  EXPECT_EQ(count(csv, "\n"), 3);
  EXPECT_NE(csv.find("\nfan," + fixture("fan") + ",Raspberry Pi 3 Model B Plus Rev 1.3,burnin,PASS,36.0,"),
            std::string::npos)
      << csv;

  const std::string svg = compareSvg(loaded.sessions);
  // Only the heatsink throttled, and its moment is marked once on the temperature and once on the
  // clock; the third circle belongs to the legend.
  EXPECT_EQ(count(svg, "<circle"), 2 + 1) << "the heatsink's first throttle on both curves, and the legend's mark";
  EXPECT_NE(svg.find("fan: burnin, PASS, peak 57.2 °C"), std::string::npos);
}

// A session of all five stages beside a burn-in: the shorter ends early, and each stage
// has its columns, empty where a session did not run it.
TEST(Compare, DifferentSubcommandsAndLengths) {
  // The process number in the name keeps test runs that go on at the same time out of each other's
  // folder.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("compare-test-" + std::to_string(getpid()));
  // This session goes through the program's own report writer, so the test also shows that what
  // writeReportFiles writes can be read back by loadSessions.
  scripted::SessionScript script;
  ASSERT_TRUE(scripted::namedScript("all", script));
  SessionReport report = scripted::scriptedReport(script);
  report.request.out = folder.string();
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(writeReportFiles(report, report.verdict.exitStatus));
  const LoadedSessions loaded = loadSessions({fixture("fan"), folder.string()});
  // The folder can go before the checks, because the comparisons below work from what was loaded
  // and do not need it. A failing check then leaves nothing behind.
  std::filesystem::remove_all(folder);
  ASSERT_EQ(loaded.sessions.size(), 2u) << (loaded.leftOut.empty() ? "" : loaded.leftOut[0]);
  EXPECT_EQ(loaded.sessions[1].label, folder.filename().string()) << "no --label: the folder's name";
  EXPECT_EQ(loaded.sessions[1].stages.size(), 5u);
  const std::string csv = compareCsv(loaded.sessions);
  EXPECT_NE(csv.find(",graphics_median_speed,graphics_unit,graphics_speed_held\n"), std::string::npos);
  // Adding 1 steps over the line break that the search needs to find the start of a row, and not
  // the word fan elsewhere.
  const std::string fanRow = csv.substr(csv.find("\nfan,") + 1);
  // The fan ran the burn-in alone. The four other stages have three columns each, so twelve empty
  // cells follow its share of speed held, up to the end of the row.
  EXPECT_EQ(fanRow.substr(fanRow.find("MFLOPS,"), fanRow.find('\n') - fanRow.find("MFLOPS,")),
            "MFLOPS,0.9963,,,,,,,,,,,,") << "memory, loops, storage, graphics left empty";
  EXPECT_NE(compareTable(loaded.sessions).find("graphics 32.5 FPS"), std::string::npos);
}

// Figures that no session can have are damage, named, whichever field holds them: times
// far outside the session (the time axis would never end), counts and clocks beyond what
// an integer holds, fields of the wrong kind, rows of the wrong width.
TEST(Compare, DamagedSessionsAreNamed) {
  using nlohmann::json;
  const std::string row = "4.0,35.8,1400,1400,0x0,idle,,,,,";
  // The change edits a copy of the fan session, and said is the reason loadSessions gives with the
  // folder's name cut off, or compared when nothing was left out.
  struct Case {
    const char* name;
    std::function<void(const ChangedFan&)> change;
    std::string said;
  } cases[] = {
      {"far-sample", [](const ChangedFan& f) { f.sampleLine(4, "1e300,35.8,1400,1400,0x0,idle,,,,,"); },
       "samples.csv is damaged at its line 4: seconds 1e+300 is outside the session's 11:00"},
      {"early-sample", [](const ChangedFan& f) { f.sampleLine(4, "-1e308,35.8,1400,1400,0x0,idle,,,,,"); },
       "samples.csv is damaged at its line 4: seconds -1e+308 is outside the session's 11:00"},
      {"late-sample", [](const ChangedFan& f) { f.sampleLine(331, "800,35.8,1400,1400,0x0,idle,,,,,"); },
       "samples.csv is damaged at its line 331: seconds 800 is outside the session's 11:00"},
      {"clock", [](const ChangedFan& f) { f.sampleLine(4, "4.0,35.8,1400,3e9,0x0,idle,,,,,"); },
       "samples.csv is damaged at its line 4: arm_mhz 3e9 is no clock"},
      {"negative-clock", [](const ChangedFan& f) { f.sampleLine(4, "4.0,35.8,1400,-5,0x0,idle,,,,,"); },
       "samples.csv is damaged at its line 4: arm_mhz -5 is no clock"},
      {"short-row", [](const ChangedFan& f) { f.sampleLine(5, "6.0,35.7,1400,1400,0x0,idle,,,,"); },
       "samples.csv is damaged at its line 5: 10 fields, not 11"},
      {"long-row", [](const ChangedFan& f) { f.sampleLine(5, "6.0,35.7,1400,1400,0x0,idle,,,,,,"); },
       "samples.csv is damaged at its line 5: 12 fields, not 11"},
      {"load-phase", [](const ChangedFan& f) { f.summary([](json& s) { s["phases"]["load"]["from_seconds"] = 1e300; }); },
       "summary.json's phases.load.from_seconds 1e+300 is outside the session's 11:00"},
      {"copy-start",
       [](const ChangedFan& f) {
         // Without a load phase the earliest start among the copies becomes time zero. A start at
         // -1e308 would be that earliest one and would push every sample out of reach.
         f.summary([](json& s) {
           s["phases"].erase("load");
           s["copies"][2]["started_at_seconds"] = -1e308;
         });
       },
       "summary.json's copies[2].started_at_seconds -1e+308 is outside the session's 11:00"},
      {"peak", [](const ChangedFan& f) { f.summary([](json& s) { s["cooling"]["peak_at_seconds"] = 1e300; }); },
       "summary.json's cooling.peak_at_seconds 1e+300 is outside the session's 11:00"},
      {"length", [](const ChangedFan& f) { f.summary([](json& s) { s["seconds"] = 1e300; }); },
       "summary.json's seconds 1e+300 is no session's length"},
      {"count", [](const ChangedFan& f) { f.summary([](json& s) { s["samples"] = -1; }); },
       "summary.json's samples -1 is no count of samples"},
      {"huge-count", [](const ChangedFan& f) { f.summary([](json& s) { s["samples"] = 1e308; }); },
       "summary.json's samples 1e+308 is no count of samples"},
      {"cooling-list", [](const ChangedFan& f) { f.summary([](json& s) { s["cooling"] = json::array(); }); },
       "summary.json's cooling is a list, not an object"},
      {"passes-text", [](const ChangedFan& f) { f.summary([](json& s) { s["copies"][1]["pass_list"] = "many"; }); },
       "summary.json's copies[1].pass_list is text, not a list"},
      {"pass-number", [](const ChangedFan& f) { f.summary([](json& s) { s["copies"][0]["pass_list"][3] = 7; }); },
       "summary.json's copies[0].pass_list[3] is a number, not an object"},
      {"label-number", [](const ChangedFan& f) { f.summary([](json& s) { s["label"] = 5; }); },
       "summary.json's label is a number, not text"},
      {"available-text", [](const ChangedFan& f) { f.summary([](json& s) { s["throttling"]["available"] = "yes"; }); },
       "summary.json's throttling.available is text, not true or false"},
  };
  // Each case has a folder of its own, made at the start of its turn and removed at the end, so no
  // damage is left over for the next one.
  for (const Case& c : cases) {
    const ChangedFan fan(c.name);
    c.change(fan);
    EXPECT_EQ(fan.leftOut(), c.said) << c.name;
  }
  // The supply's figures: in the summary beyond any board, or in samples.csv a cell that
  // holds something other than a reading.
  const auto supply = [](const std::string& line4) {
    // The line is captured by value, since the returned function is run long after the helper's
    // argument is gone.
    return [line4](const ChangedFan& f) {
      f.supplyColumns([](std::size_t) { return "5.08,3.1,0.88"; });
      f.sampleLine(4, line4);
    };
  };
  // A sound power object with the fields given changed.
  const auto power = [](const json& changed) {
    return [changed](const ChangedFan& f) {
      // The sound object is written first and the changes laid over it, so each case has one wrong
      // field among good ones. update replaces a key's value whole: a case that gives fans
      // replaces the entire list.
      f.summary([&](json& s) {
        // Some of these sound values lie on an edge: a peak at 720 seconds is 60 past the
        // session's 660 and is still accepted, while the case low-at-late shows 721 refused. A
        // moment of 0 and a core voltage of 0 are accepted too.
        s["power"] = {{"source", "power-management chip's rails"}, {"input_volts_idle", 5.08},
                      {"input_volts_min", 4.86}, {"input_volts_min_at_seconds", 0.0}, {"watts_median", 8.7},
                      {"watts_peak", 9.4}, {"watts_peak_at_seconds", 720.0}, {"core_volts_min", 0.0},
                      {"core_volts_max", 0.88}, {"min_input_volts", 4.8},
                      {"fans", json::array({{{"name", "case"}, {"rpm_median", 3000}, {"rpm_peak", nullptr}}})}};
        s["power"].update(changed);
      });
    };
  };
  // The lists of fans are built with json::array, because plain braces around name and value pairs
  // would make an object. The sound cases among them, sound-power and supply-read, show that the
  // helpers do no damage of their own, and that a blank core voltage is no fault in a row.
  const Case supplyCases[] = {
      {"peak-watts", [](const ChangedFan& f) { f.summary([](json& s) { s["power"]["watts_peak"] = 1e300; }); },
       "summary.json's power.watts_peak 1e+300 is no board's power"},
      {"negative-volts", [](const ChangedFan& f) { f.summary([](json& s) { s["power"]["input_volts_min"] = -4.9; }); },
       "summary.json's power.input_volts_min -4.9 is no supply's voltage"},
      {"volts-text", [](const ChangedFan& f) { f.summary([](json& s) { s["power"]["input_volts_min"] = "4.9"; }); },
       "summary.json's power.input_volts_min is text, not a number"},
      {"power-list", [](const ChangedFan& f) { f.summary([](json& s) { s["power"] = json::array(); }); },
       "summary.json's power is a list, not an object"},
      // The figures the table does not show are read as warily.
      {"source-number", power({{"source", 7}}), "summary.json's power.source is a number, not text"},
      {"fans-text", power({{"fans", "none"}}), "summary.json's power.fans is text, not a list"},
      {"fan-number", power({{"fans", json::array({3})}}), "summary.json's power.fans[0] is a number, not an object"},
      {"fan-name", power({{"fans", json::array({{{"name", "case"}}, {{"name", 5}}})}}),
       "summary.json's power.fans[1].name is a number, not text"},
      {"fan-rpm", power({{"fans", json::array({{{"name", "case"}, {"rpm_peak", 1e300}}})}}),
       "summary.json's power.fans[0].rpm_peak 1e+300 is no fan's speed"},
      {"fan-rpm-text", power({{"fans", json::array({{{"name", "case"}, {"rpm_median", "fast"}}})}}),
       "summary.json's power.fans[0].rpm_median is text, not a number"},
      {"limit-text", power({{"min_input_volts", "4.8"}}), "summary.json's power.min_input_volts is text, not a number"},
      {"limit-volts", power({{"min_input_volts", 480}}), "summary.json's power.min_input_volts 480 is no supply's voltage"},
      {"idle-volts", power({{"input_volts_idle", -5.1}}),
       "summary.json's power.input_volts_idle -5.1 is no supply's voltage"},
      {"core-volts", power({{"core_volts_max", true}}), "summary.json's power.core_volts_max is true or false, not a number"},
      {"median-watts", power({{"watts_median", -1}}), "summary.json's power.watts_median -1 is no board's power"},
      {"low-at-far", power({{"input_volts_min_at_seconds", 1e300}}),
       "summary.json's power.input_volts_min_at_seconds 1e+300 is outside the session's 11:00"},
      {"low-at-late", power({{"input_volts_min_at_seconds", 721}}),
       "summary.json's power.input_volts_min_at_seconds 721 is outside the session's 11:00"},
      {"peak-at-before", power({{"watts_peak_at_seconds", -5}}),
       "summary.json's power.watts_peak_at_seconds -5 is outside the session's 11:00"},
      {"peak-at-text", power({{"watts_peak_at_seconds", "300"}}),
       "summary.json's power.watts_peak_at_seconds is text, not a number"},
      {"sound-power", power(json::object()), "compared"},
      {"watts-cell", supply("4.0,35.8,1400,1400,0x0,idle,,5.08,inf,0.88,,,,"),
       "samples.csv is damaged at its line 4: power_watts inf is no board's power"},
      {"volts-cell", supply("4.0,35.8,1400,1400,0x0,idle,,1e300,3.1,0.88,,,,"),
       "samples.csv is damaged at its line 4: input_volts 1e300 is no supply's voltage"},
      {"word-cell", supply("4.0,35.8,1400,1400,0x0,idle,,five,3.1,0.88,,,,"),
       "samples.csv is damaged at its line 4: input_volts five is no supply's voltage"},
      {"supply-read", supply("4.0,35.8,1400,1400,0x0,idle,,5.1,12.5,,,,,"), "compared"},
  };
  for (const Case& c : supplyCases) {
    const ChangedFan fan(c.name);
    c.change(fan);
    EXPECT_EQ(fan.leftOut(), c.said) << c.name;
  }
  // Just inside the slack either side is a sample.
  const ChangedFan fan("edges");
  // A sample may lie a little outside the session: -1.5 is before its start and 661.0 after its
  // end at 660, where the cases above have 800 refused.
  fan.sampleLine(2, "-1.5,35.8,1400,1400,0x0,idle,,,,,");
  fan.sampleLine(331, "661.0,35.8,1400,1400,0x0,cooldown,,,,,");
  EXPECT_EQ(fan.leftOut(), "compared");
}

// A number beyond a double's range fails the whole parse: the field that holds it is named.
TEST(Compare, NumbersBeyondRangeNameTheirField) {
  // The loader puts this ending after the field and the number, whatever the field is.
  const std::string beyond = " is beyond the numbers a reader holds (-1.8e308 to 1.8e308)";
  // An integer of 401 digits has no exponent to give it away, yet it is past a double's range as
  // well. In the message it is cut to 37 digits and three dots, so a long number cannot flood the
  // console.
  const std::string digits = "1" + std::string(400, '0');
  // The pointer says where the text goes, and the message has to name the same place in the
  // loader's own form: /copies/1/pass_list/2/speed becomes copies[1].pass_list[2].speed. The last
  // three cases mark the limits of the rule: 1.7e308 still fits, 1e-400 is too small and not too
  // large, and broken JSON gets the general message.
  const struct {
    const char* pointer;
    std::string text;
    std::string said;
  } cases[] = {
      {"/cooling/peak_c", "1e400", "summary.json's cooling.peak_c 1e400" + beyond},
      {"/seconds", "-1e400", "summary.json's seconds -1e400" + beyond},
      {"/power", "[1, 2, 1E+999]", "summary.json's power[2] 1E+999" + beyond},
      {"/copies/1/pass_list/2/speed", "1e400", "summary.json's copies[1].pass_list[2].speed 1e400" + beyond},
      {"/copies/0/pass_list/3", digits, "summary.json's copies[0].pass_list[3] " + digits.substr(0, 37) + "..." + beyond},
      {"/notes", "[1e308, 1.7e308]", "compared"},
      {"/cooling/peak_c", "1e-400", "compared"},
      {"/cooling/peak_c", "[1,", "summary.json is not a boardsuite summary"},
  };
  for (const auto& c : cases) {
    const ChangedFan fan("beyond");
    // A json object cannot hold 1e400, so the text is put into the written file in place of a
    // marker number and is first parsed by loadSessions.
    fan.summaryText(c.pointer, c.text);
    // Only the start of the text goes into the failure message, as one of the texts has 401
    // digits.
    EXPECT_EQ(fan.leftOut(), c.said) << c.pointer << " " << c.text.substr(0, 10);
  }
}

// Sessions from before the supply's readings beside ones that measured some or all of
// them: each has its columns, "-" (empty in compare.csv) where not measured, and the
// pictures' supply panels are there where any session has their reading. The power's
// source stands beside its figure, the board's and the processor's in panels of their
// own; the input's rest, sag, lowest moment, limit and time below it have their columns,
// and each limit is drawn.
TEST(Compare, SupplyColumnsAndPanelsForOldAndNewSessions) {
  // The four copies differ in what they measured: volts and watts from the board's rails, volts
  // alone, nothing, and the processor's watts alone. With the unchanged fan, which has no supply
  // columns at all, they cover what a table may have to show side by side.
  const ChangedFan measured("supplied");
  measured.summary([](nlohmann::json& s) {
    s["label"] = "supplied";
    s["verdict"] = "FAIL";
    // Two reasons are given because only the first may appear in the picture; the second is looked
    // for below and must not be found.
    s["verdict_reasons"] = {"--min-input-volts 4.90 V: the input was below 4.90 V for 0:30 of the load, from 2:10",
                            "a second reason"};
    // These moments are on the session's clock, and the load began at 60. The lowest at 192 is
    // therefore 2:12 into the load, and the time below the limit starts at 190, the 2:10 that the
    // reason speaks of.
    s["power"] = {{"source", "power-management chip's rails"}, {"input_volts_idle", 5.08}, {"input_volts_min", 4.86},
                  {"input_volts_min_at_seconds", 192.0}, {"input_volts_sag", 0.22}, {"watts_median", 8.7},
                  {"watts_peak", 9.4}, {"min_input_volts", 4.9}, {"seconds_below_min_input_volts", 30.0},
                  {"below_min_input_volts_from_seconds", 190.0}, {"fans", nlohmann::json::array()}};
  });
  measured.supplyColumns([](std::size_t line) { return line < 32 ? "5.08,3.1,0.88" : "4.86,9.4,0.88"; });
  const ChangedFan voltsOnly("volts-only");
  voltsOnly.summary([](nlohmann::json& s) {
    s["label"] = "volts-only";
    // From before the sag was written: the difference stands for it.
    s["power"] = {{"input_volts_idle", 5.1}, {"input_volts_min", 4.97}, {"watts_peak", nullptr},
                  {"fans", nlohmann::json::array()}};
  });
  // The volts have a reading while the cells for the watts and the core stay empty, which must be
  // taken as not measured and not as zero.
  voltsOnly.supplyColumns([](std::size_t) { return "4.97,,"; });
  const ChangedFan unmeasured("unmeasured");
  unmeasured.summary([](nlohmann::json& s) {
    s["label"] = "unmeasured";
    // The keys are there with null values, and the columns are there with empty cells. Both must
    // give the same result as the older fan session, which has neither.
    s["power"] = {{"input_volts_min", nullptr}, {"watts_peak", nullptr}, {"fans", nlohmann::json::array()}};
  });
  unmeasured.supplyColumns([](std::size_t) { return ",,"; });
  const ChangedFan package("package");
  package.summary([](nlohmann::json& s) {
    s["label"] = "package";
    // A limit is set but no input voltage is given, so the limit is shown without a time below it
    // and without a line in the picture.
    s["power"] = {{"source", "RAPL package"}, {"watts_peak", 45.0}, {"min_input_volts", 4.8},
                  {"fans", nlohmann::json::array()}};
  });
  package.supplyColumns([](std::size_t) { return ",44.9,"; });

  // The order counts: the cases below are matched to the sessions by index, and the pictures
  // further down pick their sessions by index too.
  const LoadedSessions loaded = loadSessions({fixture("fan"), measured.folder.string(), voltsOnly.folder.string(),
                                              unmeasured.folder.string(), package.folder.string()});
  ASSERT_EQ(loaded.sessions.size(), 5u) << loaded.leftOut[0];
  // The strings hold the exact spacing of the table's row and the exact commas of the csv, so a
  // figure that slips into the next column fails even though its digits are right.
  struct Case {
    const char* label;
    std::optional<double> watts, volts;
    const char* cells;  // the table's Peak W to Below
    const char* csv;    // compare.csv's watts_peak to seconds_below_min_input_volts
  } cases[] = {
      {"fan", {}, {}, "  -                 -       -       -        -        -       -  ", ",,,,,,,"},
      // The lowest's moment on the load's clock in the table (its load began at 1:00), on the
      // session's in the column that says so.
      {"supplied", 9.4, 4.86, "  9.4 rails      5.08    4.86    0.22     2:12     4.90    0:30  ",
       "9.40,power-management chip's rails,4.860,5.080,0.220,192.0,4.90,30.0"},
      {"volts-only", {}, 4.97, "  -              5.10    4.97    0.13        -        -       -  ",
       ",,4.970,5.100,0.130,,,"},
      {"unmeasured", {}, {}, "  -                 -       -       -        -        -       -  ", ",,,,,,,"},
      // A limit asked where no input could be read: no time below it.
      {"package", 45.0, {}, "  45.0 RAPL         -       -       -        -     4.80       -  ",
       "45.00,RAPL package,,,,,4.80,"},
  };
  const std::string table = compareTable(loaded.sessions);
  const std::string csv = compareCsv(loaded.sessions);
  EXPECT_EQ(csv.substr(0, csv.find('\n')).find(",watts_peak,power_source,input_volts_min,input_volts_idle,"
                                               "input_volts_sag,input_volts_min_at_session_seconds,min_input_volts,"
                                               "seconds_below_min_input_volts,"),
            csv.find(",watts_peak,"));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const ComparedSession& s = loaded.sessions[i];
    EXPECT_EQ(s.label, c.label);
    EXPECT_EQ(s.wattsPeak, c.watts) << c.label;
    EXPECT_EQ(s.inputVoltsMin, c.volts) << c.label;
    std::istringstream rows(table);
    std::string row;
    // The heading is row 0, so reading i + 2 lines leaves session i's own row in the variable. The
    // csv is read the same way below.
    for (std::size_t at = 0; at <= i + 1; ++at) std::getline(rows, row);
    EXPECT_NE(row.find(c.cells), std::string::npos) << c.label << ": " << row;
    std::istringstream lines(csv);
    for (std::size_t at = 0; at <= i + 1; ++at) std::getline(lines, row);
    std::vector<std::string> cells;
    std::istringstream fields(row);
    // Splitting at every comma is enough here, because none of these rows has a quoted cell with a
    // comma in it.
    for (std::string cell; std::getline(fields, cell, ',');) cells.push_back(cell);
    ASSERT_GT(cells.size(), 19u) << row;
    std::string figures = cells[12];
    // Cells 12 to 19 run from watts_peak to seconds_below_min_input_volts. They are joined again
    // with commas so that an empty cell still shows as a place of its own.
    for (std::size_t at = 13; at <= 19; ++at) figures += "," + cells[at];
    EXPECT_EQ(figures, c.csv) << c.label;
  }
  EXPECT_NE(table.find(" Peak W: the power at its peak under load, of the whole board from the power-management "
                       "chip's rails\n (rails) or of the processor alone from RAPL's package counter (RAPL).\n"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("Low at: the\n lowest's moment; Below:"), std::string::npos) << table;
  // The samples carry the readings as well as the summary does, since the picture's curves are
  // drawn from them.
  EXPECT_EQ(loaded.sessions[1].samples.back().watts, 9.4);
  EXPECT_EQ(loaded.sessions[0].samples.back().watts, std::nullopt) << "an older samples.csv: not measured";

  const std::string both = compareSvg(loaded.sessions);
  // The two sources measure different things, a whole board and a processor alone, so they must
  // not share a panel, where their curves would look comparable. The apostrophe is escaped because
  // the source's name is text inside the SVG.
  EXPECT_NE(both.find(">board power (W), power-management chip&apos;s rails<"), std::string::npos) << both;
  EXPECT_NE(both.find(">processor power (W), RAPL package<"), std::string::npos);
  EXPECT_NE(both.find(">input (V)<"), std::string::npos);
  EXPECT_NE(both.find("supplied: burnin, FAIL, peak 57.2 °C, steady "), std::string::npos);
  EXPECT_NE(both.find(", never throttled, peak 9.4 W board power (rails), lowest 4.86 V, sag 0.22 V, below 4.90 V "
                      "for 0:30<"),
            std::string::npos);
  EXPECT_NE(both.find(", peak 45.0 W processor power (RAPL)<"), std::string::npos);
  // Why it failed, under its legend row; each limit drawn where its session has volts.
  EXPECT_NE(both.find(">--min-input-volts 4.90 V: the input was below 4.90 V for 0:30 of the load, from 2:10<"),
            std::string::npos);
  // The reasons after the first are left to the session's own report, so the legend row stays a
  // single line.
  EXPECT_EQ(both.find("a second reason"), std::string::npos);
  EXPECT_NE(both.find(">supplied limit 4.90 V<"), std::string::npos);
  // Two sessions have a limit, but only the one with voltage readings gets a line. The dash
  // pattern is what tells a limit from a session's curve.
  EXPECT_EQ(count(both, "stroke-width=\"1.0\" stroke-dasharray=\"2 4\""), 1) << "one limit line";
  // Each power line in its source's panel only: the temperature, the clock, the power
  // and (for the rails' session) the input, one line each.
  EXPECT_EQ(count(compareSvg({loaded.sessions[1], loaded.sessions[4]}), "<polyline"), 2 + 2 + 2 + 1);
  EXPECT_EQ(both.find(">package limit"), std::string::npos) << "no volts to set it beside";
  // Volts without watts give an input panel and no power panel, which shows that each panel is
  // decided by its own reading.
  const std::string volts = compareSvg({loaded.sessions[0], loaded.sessions[2]});
  EXPECT_EQ(volts.find(" power (W)"), std::string::npos);
  EXPECT_NE(volts.find(">input (V)<"), std::string::npos);
  // A session with empty supply columns must not bring up a panel, so this picture is as bare as
  // one of older sessions and lower than the one with volts.
  const std::string none = compareSvg({loaded.sessions[0], loaded.sessions[3]});
  EXPECT_EQ(none.find(">input (V)<"), std::string::npos);
  EXPECT_LT(height(none), height(volts));
  EXPECT_LT(height(volts), height(both));
  // A FAIL's reason takes a legend row of its own.
  const std::string passed = compareSvg({loaded.sessions[0], loaded.sessions[2]});
  // The same session with another verdict and reason, so the 16 in height can only come from the
  // reason's row.
  ComparedSession failed = loaded.sessions[2];
  failed.verdict = "FAIL";
  failed.firstReason = std::string(400, 'x');
  const std::string said = compareSvg({loaded.sessions[0], failed});
  EXPECT_EQ(height(said), height(passed) + 16);
  // The cut falls somewhere from 100 to 139 characters: at least 100 must stand before the
  // ellipsis, and no run of 140 may be left of the 400.
  EXPECT_NE(said.find(std::string(100, 'x') + "\u2026<"), std::string::npos) << "shortened to fit";
  EXPECT_EQ(said.find(std::string(140, 'x')), std::string::npos);
}

// Without a load phase the copies' earliest start is the load's start, a copy that never
// started left aside.
TEST(Compare, AlignedAtTheCopiesEarliestStartWithoutALoadPhase) {
  const ChangedFan fan("no-load-phase");
  fan.summary([](nlohmann::json& s) {
    s["phases"].erase("load");
    // The earliest start is that of the second copy. Taking the first copy's start would give 70,
    // and reading the null as a number would give 0, so only the right rule gives 64.
    s["copies"][0]["started_at_seconds"] = 70.0;
    s["copies"][1]["started_at_seconds"] = 64.0;
    s["copies"][2]["started_at_seconds"] = nullptr;
    s["copies"][3]["started_at_seconds"] = 66.5;
  });
  const LoadedSessions loaded = loadSessions({fan.folder.string()});
  ASSERT_EQ(loaded.sessions.size(), 1u) << loaded.leftOut[0];
  EXPECT_EQ(loaded.sessions[0].samples.front().at, -64);
  // The last sample, at the session's 660, moves by the same 64 seconds to 596: the whole session
  // is shifted and not just its start.
  EXPECT_EQ(loaded.sessions[0].samples.back().at, 660 - 64);
}

// The same folder is recognised through a trailing slash and through a path with two dots in it.
// The first mention is kept, and each later one is reported in the spelling it was given in.
TEST(Compare, TheSameFolderIsComparedOnce) {
  const LoadedSessions loaded = loadSessions({fixture("fan"), fixture("heatsink"), fixture("fan") + "/", fixture("fan/../fan")});
  ASSERT_EQ(loaded.sessions.size(), 2u);
  const std::vector<std::string> expected = {fixture("fan") + "/: the same folder as " + fixture("fan"),
                                             fixture("fan/../fan") + ": the same folder as " + fixture("fan")};
  EXPECT_EQ(loaded.leftOut, expected);
}

namespace {

// The session is built in memory, so a label reaches the outputs without going through
// loadSessions. The label is part of the folder as well, so the folder column of compare.csv has
// to cope with the same characters. Two samples a minute apart are enough for a line.
ComparedSession named(const std::string& label) {
  ComparedSession s;
  s.folder = "/results/";
  s.folder += label;
  s.label = label;
  s.board = "Pi";
  s.command = "burnin";
  s.verdict = "PASS";
  s.samples = {{0, 40.0, 1400, {}, {}}, {60, 50.0, 1200, {}, {}}};
  return s;
}

}  // namespace

// Labels come from other machines' files: the console gets no live control character and
// columns that line up by what the terminal shows; compare.csv gets no formula and no NUL.
TEST(Compare, LabelsAreShownSafely) {
  // The second label has two characters of three bytes, each two terminal columns wide, and the
  // third has 8 bytes in 6 columns, so neither bytes nor characters alone line up a table. The
  // label with the NUL needs its length of 8 given, or the string would end at the NUL.
  const std::vector<ComparedSession> sessions = {named("plain"), named("\xe4\xb8\xad\xe6\x96\x87"),
                                                 named("r\xc3\xa9sum\xc3\xa9"), named("two\nlines"),
                                                 named("\x1b[31mred"), named("=HYPERLINK(\"http://x\")"),
                                                 named(std::string("nul\0byte", 8)), named("bad\xff")};
  const std::string table = compareTable(sessions);
  EXPECT_EQ(table.find('\x1b'), std::string::npos);
  // In the table a control character turns into visible text, so the label can still be recognised
  // and the terminal has nothing to obey.
  EXPECT_NE(table.find(" \\x1b[31mred "), std::string::npos) << table;
  EXPECT_NE(table.find(" two\\nlines "), std::string::npos) << table;
  EXPECT_NE(table.find(" nul\\x00byte "), std::string::npos) << table;
  EXPECT_NE(table.find(" bad\xef\xbf\xbd "), std::string::npos) << "a bad byte is U+FFFD";
  // Every row's board column starts at the same terminal column.
  std::istringstream lines(table);
  std::string line;
  std::set<int> boardColumns;
  // The loop stops after the heading and the sessions' rows, before the notes, which have no board
  // column. It relies on the label with the line break taking a single row.
  for (std::size_t row = 0; row <= sessions.size() && std::getline(lines, line); ++row) {
    const std::size_t board = line.find(row == 0 ? "  Board" : "  Pi ");
    ASSERT_NE(board, std::string::npos) << line;
    // The width is measured as the terminal shows it. The byte offset of the board column differs
    // from row to row, so it cannot be the thing compared.
    boardColumns.insert(displayWidth(line.substr(0, board)));
  }
  EXPECT_EQ(boardColumns.size(), 1u) << table;
  // Eight sessions, the heading and 9 lines besides make 18. A line break let through from a label
  // would make it 19.
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), static_cast<long>(sessions.size()) + 1 + 9);

  const std::string csv = compareCsv(sessions);
  EXPECT_EQ(csv.find('\0'), std::string::npos);
  // Unlike the table, the csv keeps the line break itself inside quotes, in both the label and the
  // folder.
  EXPECT_NE(csv.find("\n\"two\nlines\",\"/results/two\nlines\","), std::string::npos) << "a line break is quoted";
  // The apostrophe put in front makes a spreadsheet take the cell as text, and the quotes inside
  // the label are doubled as csv requires.
  EXPECT_NE(csv.find("\n\"'=HYPERLINK(\"\"http://x\"\")\","), std::string::npos) << csv;
  // The NUL is dropped here and not written out as it is in the table.
  EXPECT_NE(csv.find("\nnulbyte,"), std::string::npos);
  EXPECT_NE(csv.find("\nbad\xef\xbf\xbd,"), std::string::npos);
}

// Every pair of colour and dash tells a session from the others, well beyond the palette's
// seven colours.
TEST(Compare, SessionsLookDifferentUpToFiftySix) {
  // Seven colours with eight dash patterns make 56 pairs. All the sessions share the same two
  // samples, so their temperature lines have the same points and can differ only in how they are
  // drawn.
  std::vector<ComparedSession> sessions;
  for (int i = 0; i < 56; ++i) sessions.push_back(named(std::to_string(i)));
  const std::string svg = compareSvg(sessions);
  std::set<std::string> styles;
  int lines = 0;
  // Each session's temperature line: its stroke and its dashes, if any.
  for (auto at = svg.find("<polyline"); at != std::string::npos; at = svg.find("<polyline", at + 1)) {
    const std::string line = svg.substr(at, svg.find(" stroke-linejoin", at) - at);
    // The stroke width of 2.0 picks out the temperature lines; the other polylines are passed
    // over, so each session is counted once.
    if (line.find("stroke-width=\"2.0\"") == std::string::npos) continue;
    styles.insert(line);
    ++lines;
  }
  // Without this count, a picture that drew some sessions twice or not at all could still be taken
  // for one with enough styles.
  EXPECT_EQ(lines, 56);
  EXPECT_EQ(styles.size(), 56u);
}

// A day of samples at one a second draws at a size any viewer opens, with the extremes kept.
TEST(Compare, ALongSessionIsDrawnAtThePicturesWidth) {
  ComparedSession day = named("day");
  day.samples.clear();
  // The temperature is a saw from 40 up to 40 + 599 / 20 = 69.95, repeated every 600 samples. The
  // one at 50000 is 200 into its saw, so it is 40 + 10 + 30 = 80, above everything else for a
  // single second. Thinning that averaged, or kept every n-th sample, would most likely lose it.
  for (int i = 0; i < 86400; ++i) day.samples.push_back({i - 60.0, 40 + (i % 600) / 20.0 + (i == 50000 ? 30 : 0), 1400, {}, {}});
  const std::string svg = compareSvg({day});
  // A point for each of the 86400 samples would pass this size on its own, even at the four
  // characters that the shortest point and its space take.
  EXPECT_LT(svg.size(), 200000u);
  const std::string drawn = compareSvg({named("short")});
  EXPECT_LT(drawn.size(), svg.size());
  // Temperature first: the one hot second (99.95 C, the axis's top at 100) is still drawn.
  const std::size_t from = svg.find("points=\"", svg.find("<polyline")) + 8;
  std::istringstream points(svg.substr(from, svg.find('"', from) - from));
  // In SVG y grows downwards, so the hottest point has the smallest y. The search therefore starts
  // from a huge value and keeps the minimum.
  double highest = 1e9;
  int count = 0;
  for (std::string point; points >> point; ++count)
    highest = std::min(highest, std::stod(point.substr(point.find(',') + 1)));
  // At most four points for each of 801 places across the picture, 3204 in all, however many
  // samples there are.
  EXPECT_LT(count, 4 * 801);
  EXPECT_LT(highest, 81) << "the peak's point is kept";
}

// The time axis's unit is the one its ticks are written in, however long the session.
TEST(Compare, TheTimeAxisSaysTheUnitOfItsTicks) {
  // 3599 and 3600 stand on either side of the change to hours. At 3599 the last tick is 50:00, as
  // the next round one would lie past the end. The 30 days end at 720:00:00, so hours go on
  // counting and never turn into days.
  const struct {
    double seconds;
    const char* unit;
    std::regex tick;
    const char* last;
  } cases[] = {
      {600, "(min:s)", std::regex("-?[0-9]+:[0-5][0-9]"), "10:00"},
      {3599, "(min:s)", std::regex("-?[0-9]+:[0-5][0-9]"), "50:00"},
      {3600, "(h:min:s)", std::regex("-?[0-9]+:[0-5][0-9]:[0-5][0-9]"), "1:00:00"},
      {48 * 3600, "(h:min:s)", std::regex("-?[0-9]+:[0-5][0-9]:[0-5][0-9]"), "48:00:00"},
      {30 * 86400, "(h:min:s)", std::regex("-?[0-9]+:[0-5][0-9]:[0-5][0-9]"), "720:00:00"},
  };
  for (const auto& c : cases) {
    ComparedSession s = named("long");
    s.samples.clear();
    // The step grows with the length so that a session has only some 500 samples: 1.2 seconds for
    // ten minutes and 5184 for 30 days.
    for (double at = -60; at <= c.seconds; at += std::max(1.0, c.seconds / 500))
      s.samples.push_back({at, 40.0, 1400, {}, {}});
    // The steps start at -60 and need not land on the end, so the end gets a sample of its own.
    // Otherwise the tick expected last could fall outside the axis.
    s.samples.push_back({c.seconds, 40.0, 1400, {}, {}});
    const std::string svg = compareSvg({s});
    const std::string title = std::string(">time from the load\u2019s start ") + c.unit + "<";
    EXPECT_NE(svg.find(title), std::string::npos) << c.seconds;
    // The labels between the axis's line across the picture and its title.
    const std::string before = svg.substr(0, svg.find(title));
    // The back reference asks for the same y at both ends, so only level lines across the full
    // width from 80 to 880 match.
    static const std::regex across("<line x1=\"80[.0]*\" y1=\"([0-9.]+)\" x2=\"880[.0]*\" y2=\"\\1\"");
    std::size_t row = 0;
    // Other level lines may match as well, so the loop runs on and keeps the last one before the
    // title, which is the axis.
    for (auto at = std::sregex_iterator(before.begin(), before.end(), across); at != std::sregex_iterator(); ++at)
      row = static_cast<std::size_t>(at->position());
    std::vector<std::string> ticks;
    static const std::regex label(">([^<]*)</text>");
    const std::string axis = before.substr(row);
    for (auto at = std::sregex_iterator(axis.begin(), axis.end(), label); at != std::sregex_iterator(); ++at)
      ticks.push_back((*at)[1]);
    // Three ticks at least, so the checks that follow cannot pass on an empty list, and back() has
    // something to return.
    ASSERT_GE(ticks.size(), 3u) << c.seconds;
    for (const std::string& tick : ticks) EXPECT_TRUE(std::regex_match(tick, c.tick)) << c.seconds << ": " << tick;
    EXPECT_EQ(ticks.back(), c.last) << c.seconds;
    // The table's times are in the same units.
    s.peakAtSeconds = c.seconds;
    const bool hours = std::string(c.unit) == "(h:min:s)";
    EXPECT_NE(compareTable({s}).find(hours ? " Times in min:s, h:min:s from an hour on, from the load's start. -:"
                                           : " Times in min:s from the load's start. -:"),
              std::string::npos)
        << c.seconds;
  }
}

// A mix's loads compare load by load, and never as the same load run on its own; a
// summary from before copies had a load keeps its stage.
TEST(Compare, MixLoadsAreStagesOfTheirOwn) {
  const ChangedFan mix("mix");
  mix.summary([](nlohmann::json& summary) {
    summary["command"] = "mix";
    // Stage and load together give the name mix-burnin. The fan's own copies have no such pairing,
    // and their stage stays plain burnin.
    for (nlohmann::json& copy : summary["copies"]) copy["stage"] = "mix", copy["load"] = "burnin";
    // The whole of speed_held is replaced, and its key is the joined name. The 0.5 found below
    // shows that the share is looked up by that name and not by burnin.
    summary["cooling"]["speed_held"] = {{"mix-burnin", 0.5}};
  });
  const LoadedSessions loaded = loadSessions({fixture("fan"), mix.folder.string()});
  ASSERT_EQ(loaded.sessions.size(), 2u) << (loaded.leftOut.empty() ? "" : loaded.leftOut[0]);
  ASSERT_EQ(loaded.sessions[0].stages.size(), 1u);
  EXPECT_EQ(loaded.sessions[0].stages[0].stage, "burnin");
  ASSERT_EQ(loaded.sessions[1].stages.size(), 1u);
  const ComparedStage& burnin = loaded.sessions[1].stages[0];
  EXPECT_EQ(burnin.stage, "mix-burnin");
  EXPECT_EQ(burnin.unit, "MFLOPS");
  EXPECT_EQ(burnin.held, 0.5);
  // Only the names were changed in the copy, so the same passes must give the same median. The two
  // differ in what they are called and in the share held.
  EXPECT_EQ(burnin.medianSpeed, loaded.sessions[0].stages[0].medianSpeed) << "the same passes";
  const std::string csv = compareCsv(loaded.sessions);
  // Each has three columns of its own in the csv, so a spreadsheet does not set the mixed load
  // under the one that ran alone.
  EXPECT_NE(csv.find(",burnin_median_speed,burnin_unit,burnin_speed_held,mix-burnin_median_speed,mix-burnin_unit,"
                     "mix-burnin_speed_held\n"),
            std::string::npos)
      << csv;
}

// The readers' rule is compare's: the most a reader records compares, a figure past it is
// left out as no reader could have recorded it.
TEST(Compare, PowerFiguresJudgedByTheReadersRule) {
  // The limit is taken from the readers' own constant, 10000 W by the message below, and the limit
  // itself still counts as sound.
  const double most = sensors::kMostWatts;
  const struct {
    double watts;
    std::string said;
  } cases[] = {
      {most, "compared"},
      {most + 0.5, "summary.json's power.watts_peak 10000.5 is no board's power"},
      {36000, "summary.json's power.watts_peak 36000 is no board's power"},
  };
  for (const auto& c : cases) {
    // The readers' function and the loader are asked about the same figure, so a change to one of
    // them without the other fails here.
    EXPECT_EQ(sensors::soundWatts(c.watts), c.said == "compared") << c.watts;
    const ChangedFan fan("reader-rule");
    fan.summary([&](nlohmann::json& s) {
      s["power"] = {{"source", "power-management chip's rails"}, {"watts_peak", c.watts}, {"input_volts_min", 4.9},
                    {"fans", nlohmann::json::array()}};
    });
    EXPECT_EQ(fan.leftOut(), c.said) << c.watts;
  }
  const ChangedFan cells("reader-rule-cells");
  // 100 V and 10000 W are accepted in the samples' cells as well, so samples.csv and the summary
  // agree on the power a board may have.
  cells.supplyColumns([](std::size_t) { return "100,10000,0.88"; });
  EXPECT_EQ(cells.leftOut(), "compared") << "the most of each, in samples.csv";
}

// The words each session's console gave: its clock's name, throttling "not available".
TEST(Compare, TheClockAndThrottlingAreWordedAsOnTheConsole) {
  // The copy keeps the fan's samples and changes only the machine and the throttling, so the
  // differences in wording come from those two fields.
  ChangedFan pc("pc-clock");
  pc.summary([](nlohmann::json& json) {
    json["board"]["machine"] = "x86_64";
    json["throttling"]["available"] = false;
  });
  LoadedSessions loaded = loadSessions({fixture("heatsink"), fixture("fan")});
  std::string svg = compareSvg(loaded.sessions);
  EXPECT_NE(svg.find(">ARM clock (MHz)<"), std::string::npos) << "two ARM boards";
  // One PC among the sessions is enough for the panel to lose the word ARM, since its heading
  // speaks for all the curves in it.
  loaded = loadSessions({pc.folder.string(), fixture("fan")});
  ASSERT_EQ(loaded.sessions.size(), 2u);
  svg = compareSvg(loaded.sessions);
  EXPECT_NE(svg.find(">clock (MHz)<"), std::string::npos) << "an ARM board beside a PC";
  EXPECT_EQ(svg.find("ARM clock"), std::string::npos);
  EXPECT_NE(svg.find(", throttling not available"), std::string::npos);
  // Not available and not measured are different statements, and only the first one is true of a
  // machine that reports no throttling.
  EXPECT_EQ(svg.find("throttling not measured"), std::string::npos);
}

// The kernel's classes seen, in the table and compare.csv: each with its count, in the
// console's order; nothing, not read, and a session from before the log was read each
// said apart. The kernel object is read as warily as the rest of the summary.
TEST(Compare, KernelClassesSeen) {
  using json = nlohmann::json;
  // Builds a sound kernel object and lays the changes over it. The patch is captured by value
  // because the returned function runs later.
  const auto kernel = [](const json& changed) {
    return [changed](json& s) {
      json line = {{"seconds", 12.5}, {"priority", 3}, {"text", "mmc0: card never left busy state"}, {"cut", false}};
      json none = {{"count", 0}, {"first_seconds", nullptr}, {"last_seconds", nullptr}, {"lines", json::array()}};
      s["kernel"] = {{"readable", true}, {"not_read", nullptr}, {"path", "/dev/kmsg"}, {"records", 20},
                     {"users_records", 0}, {"users_lines", json::array()}, {"overwritten", 0}, {"unreadable", 0},
                     {"cut", 0}, {"outside", 0}, {"read_failed", nullptr}, {"read_failed_at_seconds", nullptr},
                     {"under_voltage_at_seconds", nullptr},
                     {"classes", {{"memory", {{"count", 1}, {"first_seconds", 30.0}, {"last_seconds", 30.0},
                                              {"lines", json::array({line})}}},
                                  {"storage", {{"count", 14}, {"first_seconds", 12.5}, {"last_seconds", 460.0},
                                               {"lines", json::array({line})}}},
                                  {"supply", none}}}};
      // merge_patch works deep down, unlike the update used for the power object: a changed count
      // leaves the rest of its class alone. A null in the patch removes the key, so quiet and
      // closed lose the memory and storage classes altogether and keep supply with its count of 0.
      // Lists are replaced whole.
      s["kernel"].merge_patch(changed);
    };
  };
  const ChangedFan seen("kernel-seen"), quiet("kernel-quiet"), closed("kernel-closed");
  seen.summary(kernel(json::object()));
  quiet.summary(kernel({{"classes", {{"memory", nullptr}, {"storage", nullptr}}}}));
  closed.summary(kernel({{"readable", false}, {"not_read", "/dev/kmsg needs root (kernel.dmesg_restrict=1)"},
                         {"classes", {{"memory", nullptr}, {"storage", nullptr}}}}));
  const LoadedSessions loaded =
      loadSessions({seen.folder.string(), quiet.folder.string(), closed.folder.string(), fixture("heatsink")});
  ASSERT_EQ(loaded.sessions.size(), 4u);
  const std::string table = compareTable(loaded.sessions);
  std::vector<std::string> rows;
  std::istringstream lines(table);
  for (std::string row; std::getline(lines, row);) rows.push_back(row);
  const std::size_t column = rows[0].find("  Kernel  ");
  ASSERT_NE(column, std::string::npos) << table;
  const char* said[] = {"storage 14, memory 1  ", "nothing               ", "not read              ",
                        "-                     "};
  // Adding 2 steps over the gap before the heading, and 22 is the widest cell, 20 characters, with
  // the gap after it. Storage comes before memory although memory comes first in the summary, so
  // the order is not simply the file's.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(rows[i + 1].substr(column + 2, 22), said[i]) << table;
  const std::string csv = compareCsv(loaded.sessions);
  // The classes are joined with a semicolon and not a comma, so that they stay within one cell.
  EXPECT_NE(csv.find(",storage=14;memory=1,"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",nothing,"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",not read,"), std::string::npos) << csv;

  struct Case {
    const char* name;
    json changed;
    const char* said;
  };
  // As the patch goes deep, a case names just the field it damages, and the reason must give the
  // path down to it. The last case patches nothing and shows that the base compares.
  const Case cases[] = {
      {"list", json::array(), "summary.json's kernel is a list, not an object"},
      {"readable-text", {{"readable", "yes"}}, "summary.json's kernel.readable is text, not true or false"},
      {"records-negative", {{"records", -1}}, "summary.json's kernel.records -1 is no count of lines"},
      {"count-fraction", {{"classes", {{"storage", {{"count", 1.5}}}}}},
       "summary.json's kernel.classes.storage.count 1.5 is no count of lines"},
      {"count-text", {{"classes", {{"storage", {{"count", "14"}}}}}},
       "summary.json's kernel.classes.storage.count is text, not a number"},
      {"class-unknown", {{"classes", {{"disk", {{"count", 1}}}}}},
       "summary.json's kernel.classes names disk, no class of the kernel's"},
      {"class-number", {{"classes", {{"storage", 14}}}}, "summary.json's kernel.classes.storage is a number, not an object"},
      {"first-late", {{"classes", {{"storage", {{"first_seconds", 1e300}}}}}},
       "summary.json's kernel.classes.storage.first_seconds 1e+300 is outside the session's 11:00"},
      {"line-text", {{"classes", {{"memory", {{"lines", json::array({{{"text", 5}}})}}}}}},
       "summary.json's kernel.classes.memory.lines[0].text is a number, not text"},
      {"line-priority", {{"classes", {{"memory", {{"lines", json::array({{{"priority", 9}}})}}}}}},
       "summary.json's kernel.classes.memory.lines[0].priority 9 is no priority"},
      {"users-lines", {{"users_lines", "none"}}, "summary.json's kernel.users_lines is text, not a list"},
      {"sound", json::object(), "compared"},
  };
  for (const Case& c : cases) {
    const ChangedFan fan(std::string("kernel-") + c.name);
    // An array here stands for a kernel that is no object at all, so it takes the place of the
    // whole value; the other cases patch the sound one.
    if (c.changed.is_array())
      fan.summary([](json& s) { s["kernel"] = json::array(); });
    else
      fan.summary(kernel(c.changed));
    EXPECT_EQ(fan.leftOut(), c.said) << c.name;
  }
}
