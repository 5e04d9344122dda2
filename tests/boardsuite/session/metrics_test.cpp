// The Prometheus textfile and the sample lines, on scripted sessions: label values
// escaped, every family with its HELP and TYPE, the verdict as its number, values never
// measured left out.
#include "named_session.h"
#include "programs/result_text.h"
#include "session/live_outputs.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <sstream>

using namespace boardsuite;

namespace {

// The families a text holds, each with what its HELP and TYPE lines said before its samples.
struct Family {
  // Set by the HELP line, which has to come before anything else of the family.
  bool help = false;
  // Empty until the TYPE line has been read, which is how a second TYPE is noticed.
  std::string type;
  // Whole lines in the text's order, labels and value included, so tests compare the exact output.
  std::vector<std::string> samples;
};

// Read as strictly as the node exporter's parser does: a family's HELP and TYPE once each,
// HELP first, then all its series together, no series twice.
std::map<std::string, Family> families(const std::string& text) {
  // Goes through the text line by line and reports each breach as a test failure without stopping.
  // Calling it is therefore a check in itself, even when the result is not used.
  std::map<std::string, Family> found;
  // Name and labels of each series seen, without the value: the same series with another value is
  // still a repeat.
  std::set<std::string> series;
  std::string current;  // the family whose lines these are
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string first, kind, name;
    if (line.starts_with("# ")) {
      words >> first >> kind >> name;
      // Adds the family at its first header line, so one with headers but no series still counts
      // in the size of the result.
      Family& family = found[name];
      if (kind == "HELP") {
        EXPECT_FALSE(family.help || !family.type.empty() || !family.samples.empty()) << "a second HELP: " << line;
        family.help = true;
        current = name;
      }
      if (kind == "TYPE") {
        // current is set by HELP alone, so this also fails a TYPE with no HELP before it or with
        // another family's HELP in between.
        EXPECT_TRUE(family.type.empty() && family.samples.empty() && current == name) << "a TYPE out of place: " << line;
        words >> family.type;
      }
      continue;
    }
    // The name ends at the brace that opens the labels or, without labels, at the space before the
    // value.
    name = line.substr(0, line.find_first_of("{ "));
    EXPECT_TRUE(found.count(name) && found[name].help && !found[name].type.empty()) << line;
    // Fails when a family's series go on after another family's HELP has begun.
    EXPECT_EQ(name, current) << "a series apart from its family: " << line;
    // Cuts at the last space, because label values may hold spaces: {fan="pwmfan fan1"} 2980
    // leaves the part up to the closing brace as the key.
    EXPECT_TRUE(series.insert(line.substr(0, line.rfind(' '))).second) << "a series twice: " << line;
    found[name].samples.push_back(line);
  }
  return found;
}

}  // namespace

TEST(Metrics, LabelValuesEscaped) {
  const struct {
    const char* value;
    const char* escaped;
  } cases[] = {{"plain", "plain"},
               {"a\"b", "a\\\"b"},
               {"back\\slash", "back\\\\slash"},
               {"two\nlines", "two\\nlines"},
               {"\\\"\n", "\\\\\\\"\\n"},
               {"", ""}};
  // The fifth case has all three special characters in a row, three characters that become six: it
  // would show a backslash added by one replacement being escaped again by the next.
  for (const auto& c : cases) EXPECT_EQ(prometheusEscaped(c.value), c.escaped) << c.value;

  LiveState state;
  state.command = "burnin";
  state.label = "rack \"A\"\\7";
  // Checks the same escaping inside a whole line. The value is 4 because this state has no verdict
  // yet.
  EXPECT_NE(prometheusText(state).find("boardsuite_verdict{command=\"burnin\",label=\"rack \\\"A\\\"\\\\7\"} 4\n"),
            std::string::npos)
      << prometheusText(state);
}

TEST(Metrics, VerdictNumbers) {
  const struct {
    const char* word;
    int value;
  } cases[] = {{"PASS", 0}, {"PASS-THROTTLED", 1}, {"FAIL", 2}, {"INTERRUPTED", 3}, {"", 4}};
  // The empty word, a session without a verdict, has the number 4, apart from PASS, which is 0.
  for (const auto& c : cases) EXPECT_EQ(verdictValue(c.word), c.value) << c.word;

  const struct {
    const char* session;
    const char* line;
  } sessions[] = {{"fan", "boardsuite_verdict{command=\"burnin\",label=\"fan\"} 0"},
                  {"heatsink", "boardsuite_verdict{command=\"burnin\",label=\"heatsink\"} 1"},
                  {"stopped", "boardsuite_verdict{command=\"burnin\",label=\"stopped\"} 3"}};
  for (const auto& s : sessions) {
    SessionReport report = scripted::namedReport(s.session);
    // The label is set to the session's name, so that the expected line can be written out in
    // full.
    report.request.label = s.session;
    const auto found = families(prometheusText(finalState(report)));
    ASSERT_TRUE(found.count("boardsuite_verdict")) << s.session;
    // Comparing the whole list also shows that there is just one verdict series.
    EXPECT_EQ(found.at("boardsuite_verdict").samples, std::vector<std::string>{s.line});
  }
}

TEST(Metrics, EndedSessionsFamilies) {
  const SessionReport hot = scripted::namedReport("heatsink");
  const auto found = families(prometheusText(finalState(hot)));
  // The end-of-run figures alone: a scrape long after it must not read the last sample
  // as the board's state now.
  const std::map<std::string, std::string> types = {{"boardsuite_verdict", "gauge"},
                                                    {"boardsuite_errors_total", "counter"},
                                                    {"boardsuite_peak_temperature_celsius", "gauge"},
                                                    {"boardsuite_throttled_seconds_total", "counter"},
                                                    {"boardsuite_last_run_timestamp_seconds", "gauge"}};
  for (const auto& [name, type] : types) {
    ASSERT_TRUE(found.count(name)) << name;
    EXPECT_EQ(found.at(name).type, type) << name;
  }
  // With each listed family found above, an equal count means there is no other, such as the
  // current temperature or clock.
  EXPECT_EQ(found.size(), types.size());
  // One series for each of the four flags, also for those that were never set.
  EXPECT_EQ(found.at("boardsuite_throttled_seconds_total").samples.size(), 4u);
  char line[200];
  // The expected line is built from the report's own peak, so the test holds whatever the scripted
  // session reached. That peak must have been measured, since it is read without a check.
  std::snprintf(line, sizeof line, "boardsuite_peak_temperature_celsius %.10g", *hot.peakCelsius);
  EXPECT_EQ(found.at("boardsuite_peak_temperature_celsius").samples.front(), line);
}

TEST(Metrics, EndedSessionsSecondsFromTheNowBits) {
  SessionReport report = scripted::namedReport("heatsink");
  // Each answer counts for one sampling interval, so the expected seconds are the number of
  // answers times this.
  const double interval = report.request.interval;
  // Capped for three answers and then only "since boot"; the soft limit for two; an
  // under-voltage seen before the session only; one answer missing.
  const std::pair<int, std::optional<unsigned>> answers[] = {
      {1, 0x10000}, {3, 0x30002}, {5, 0x30000}, {2, 0xB0008}, {1, std::nullopt}, {2, 0xB0000}};
  // The scripted answers go first; the times below are worked out from the list's size and must
  // start at 0.
  report.record.throttle.clear();
  // The size before each push gives the time: 0, one interval, two intervals and so on through all
  // 14 answers, the missing one included.
  for (const auto& [count, bits] : answers)
    for (int i = 0; i < count; ++i)
      report.record.throttle.push_back({interval * static_cast<double>(report.record.throttle.size()), bits});
  const auto found = families(prometheusText(finalState(report)));
  ASSERT_TRUE(found.count("boardsuite_throttled_seconds_total"));
  const auto line = [](const char* flag, double seconds) {
    char text[120];
    std::snprintf(text, sizeof text, "boardsuite_throttled_seconds_total{flag=\"%s\"} %g", flag, seconds);
    return std::string(text);
  };
  // Only the low bits count as now: three answers of 0x30002 give capped 3 intervals, and two of
  // 0xB0008 give soft-limit 2. The high bits alone, as in 0x30000, add nothing, so under-voltage
  // stays at 0.
  EXPECT_EQ(found.at("boardsuite_throttled_seconds_total").samples,
            (std::vector<std::string>{line("under-voltage", 0), line("capped", 3 * interval), line("throttled", 0),
                                      line("soft-limit", 2 * interval)}));
}

TEST(Metrics, RunningSessionsFamilies) {
  LiveState state;
  state.command = "memory";
  // Two bytes that can never occur in UTF-8. They must not reach the text as they are, or the
  // whole file would be refused.
  state.label = "bad \xff\xfe label";
  state.celsius = 61.5;
  state.armMHz = 1500;
  // The flags are written as a plain decimal number: 0x20002 is 131072 + 2 = 131074.
  state.throttle = 0x20002;
  // The second copy has an error but no finished pass: it counts in the errors' total and has no
  // speed series.
  state.copies = {{"memory", "intstress L1", "MB/s", 812.5, 0}, {"memory", "intstress L2", "MB/s", std::nullopt, 1}};
  const std::string text = prometheusText(state);
  // Prometheus' parser takes UTF-8 only.
  EXPECT_TRUE(isValidUtf8(text)) << text;
  const auto found = families(text);
  const std::map<std::string, std::vector<std::string>> lines = {
      {"boardsuite_temperature_celsius", {"boardsuite_temperature_celsius 61.5"}},
      {"boardsuite_arm_clock_hertz", {"boardsuite_arm_clock_hertz 1500000000"}},
      {"boardsuite_throttled_flags", {"boardsuite_throttled_flags 131074"}},
      {"boardsuite_errors_total", {"boardsuite_errors_total 1"}},
      // One series per copy with a pass, its latest.
      {"boardsuite_pass_speed", {"boardsuite_pass_speed{stage=\"memory\",copy=\"intstress L1\",unit=\"MB/s\"} 812.5"}}};
  // Only the families listed are compared; others in the text are checked for their form by
  // families() alone.
  for (const auto& [name, expected] : lines) {
    ASSERT_TRUE(found.count(name)) << name;
    EXPECT_EQ(found.at(name).samples, expected) << name;
  }
}

TEST(Metrics, SupplyPowerAndFans) {
  LiveState state;
  state.inputVolts = 5.08;
  state.boardWatts = 9.375;
  state.coreVolts = 0.88;
  // The second name holds quotes and a backslash, which the two formats must each escape; the
  // third fan has no speed now.
  state.fanRpm = {{"pwmfan fan1", 2980.0}, {"nct \"6798\" \\CHA", 742.0}, {"gone", std::nullopt}};
  const auto found = families(prometheusText(state));
  const std::map<std::string, std::vector<std::string>> lines = {
      {"boardsuite_input_volts", {"boardsuite_input_volts 5.08"}},
      {"boardsuite_power_watts", {"boardsuite_power_watts 9.375"}},
      {"boardsuite_core_volts", {"boardsuite_core_volts 0.88"}},
      // A fan not measured now has no series; a name is escaped as a label value.
      {"boardsuite_fan_rpm",
       {"boardsuite_fan_rpm{fan=\"pwmfan fan1\"} 2980", "boardsuite_fan_rpm{fan=\"nct \\\"6798\\\" \\\\CHA\"} 742"}}};
  for (const auto& [name, expected] : lines) {
    ASSERT_TRUE(found.count(name)) << name;
    EXPECT_EQ(found.at(name).type, "gauge") << name;
    EXPECT_EQ(found.at(name).samples, expected) << name;
  }
  const auto line = nlohmann::json::parse(sampleJson(1, state));
  EXPECT_EQ(line["input_volts"], 5.08);
  EXPECT_EQ(line["power_watts"], 9.375);
  EXPECT_EQ(line["core_volts"], 0.88);
  // Unlike the metrics file, the sample line keeps the fan without a reading, as null.
  EXPECT_EQ(line["fan_rpm"], nlohmann::json::parse(R"({"pwmfan fan1": 2980.0, "nct \"6798\" \\CHA": 742.0, "gone": null})"));

  // A state with nothing measured has none of these families, not families with the value 0.
  const auto none = families(prometheusText(LiveState{}));
  for (const char* name : {"boardsuite_input_volts", "boardsuite_power_watts", "boardsuite_core_volts", "boardsuite_fan_rpm"})
    EXPECT_FALSE(none.count(name)) << name;
  // In the sample line the keys stay and hold null, so each line has the same fields; the fans
  // become an empty object, not null.
  const auto blank = nlohmann::json::parse(sampleJson(1, LiveState{}));
  for (const char* key : {"input_volts", "power_watts", "core_volts"}) EXPECT_TRUE(blank[key].is_null()) << key;
  EXPECT_EQ(blank["fan_rpm"], nlohmann::json::object());
}

TEST(Metrics, UnmeasuredLeftOut) {
  const auto found = families(prometheusText(finalState(scripted::namedReport("unmeasured"))));
  for (const char* name : {"boardsuite_temperature_celsius", "boardsuite_peak_temperature_celsius",
                           "boardsuite_arm_clock_hertz", "boardsuite_throttled_flags"})
    EXPECT_FALSE(found.count(name)) << name;
  // The verdict does not depend on the sensors, so it is there even when nothing was measured.
  EXPECT_TRUE(found.count("boardsuite_verdict"));
  // No flags measured is no 0 s with each, as summary.json's null says.
  EXPECT_FALSE(found.count("boardsuite_throttled_seconds_total"));
}

// The flags' seconds only where some answer gave the flags: never measured (the stand-in,
// junk answers) no series; answered with none set, 0 s each.
TEST(Metrics, ThrottledSecondsOnlyWhereMeasured) {
  // A missing family and one without series both come back as an empty list, so the checks below
  // need not tell them apart.
  const auto seconds = [](const LiveState& state) {
    const auto found = families(prometheusText(state));
    const auto family = found.find("boardsuite_throttled_seconds_total");
    return family == found.end() ? std::vector<std::string>{} : family->second.samples;
  };
  LiveState running;
  EXPECT_TRUE(seconds(running).empty());
  running.throttlingMeasured = true;
  // The index is the flag's place in the series' order: under-voltage 0, capped 1, throttled 2,
  // soft-limit 3.
  running.flagSeconds[3] = 12;
  EXPECT_EQ(seconds(running), (std::vector<std::string>{"boardsuite_throttled_seconds_total{flag=\"under-voltage\"} 0",
                                                        "boardsuite_throttled_seconds_total{flag=\"capped\"} 0",
                                                        "boardsuite_throttled_seconds_total{flag=\"throttled\"} 0",
                                                        "boardsuite_throttled_seconds_total{flag=\"soft-limit\"} 12"}));
  SessionReport junk = scripted::namedReport("fan");
  // The answers stay in the record but their flags are taken out: their number alone must not
  // count as a measurement.
  for (ThrottleReading& reading : junk.record.throttle) reading.bits.reset();
  EXPECT_TRUE(seconds(finalState(junk)).empty());
  // One answer of the whole session is enough to have measured it.
  junk.record.throttle.back().bits = 0u;
  // One answer with no flag set brings back all four series, although the others are still without
  // flags.
  EXPECT_EQ(seconds(finalState(junk)).size(), 4u);
}

// Every family at once, two fans and two copies among them: each family's HELP and TYPE
// once, its series together.
TEST(Metrics, EachFamilyOnceWithItsSeriesTogether) {
  // Fills in a running session's readings together with the peak and the flags' seconds, so that
  // families tested apart above meet in one text.
  LiveState state;
  state.command = "mix";
  state.label = "rack";
  state.celsius = 61.5;
  state.peakCelsius = 70;
  state.armMHz = 1500;
  state.throttle = 0x8;
  state.throttlingMeasured = true;
  state.inputVolts = 5.08;
  state.boardWatts = 9.4;
  state.coreVolts = 0.88;
  state.fanRpm = {{"pwmfan fan1", 2980.0}, {"gone", std::nullopt}, {"nct6798 CHA", 742.0}};
  state.copies = {{"mix", "intstress L1", "MB/s", 812.5, 0}, {"mix", "emberfloat2 L1", "MFLOPS", 700.0, 0}};
  const auto found = families(prometheusText(state));
  // An exact count: a family added to this state's text, or lost from it, changes the number here.
  EXPECT_EQ(found.size(), 13u);
  // Three fans but two series, as the one without a reading is left out.
  EXPECT_EQ(found.at("boardsuite_fan_rpm").samples.size(), 2u);
  EXPECT_EQ(found.at("boardsuite_pass_speed").samples.size(), 2u);
  // The results are dropped on purpose: the checks inside families() are the test for these ended
  // sessions.
  for (const char* name : {"heatsink", "fan", "stopped", "unmeasured"})
    families(prometheusText(finalState(scripted::namedReport(name))));
}

TEST(Metrics, SampleLine) {
  LiveState state;
  state.phase = "load";
  state.stage = "memory";
  state.celsius = 61.5;
  state.armMHz = 1500;
  state.throttle = 0x60006;
  state.copies = {{"memory", "intstress L1", "MB/s", 812.0, 0}, {"memory", "intstress L2", "MB/s", std::nullopt, 0}};
  // The time is rounded to one decimal, so 12.34 is written as 12.3.
  const auto line = nlohmann::json::parse(sampleJson(12.34, state));
  EXPECT_EQ(line["seconds"], 12.3);
  EXPECT_EQ(line["phase"], "load");
  EXPECT_EQ(line["stage"], "memory");
  EXPECT_EQ(line["temperature"], 61.5);
  // The stream gives the clock in MHz as it was read, whereas the metrics file turns it into
  // hertz.
  EXPECT_EQ(line["clock"], 1500);
  EXPECT_EQ(line["flags"], 0x60006);
  ASSERT_EQ(line["copies"].size(), 2u);
  EXPECT_EQ(line["copies"][0]["speed"], 812.0);
  // A copy without a finished pass keeps its entry with a null speed; in the metrics file it has
  // no series.
  EXPECT_TRUE(line["copies"][1]["speed"].is_null());

  // No stage is running and nothing was measured: the empty stage name is written as null too, not
  // as an empty string.
  LiveState resting;
  resting.phase = "idle";
  const auto idle = nlohmann::json::parse(sampleJson(0, resting));
  for (const char* key : {"stage", "temperature", "clock", "flags"}) EXPECT_TRUE(idle[key].is_null()) << key;
  // The stream puts the newline after each line itself, so the text must not hold one of its own.
  EXPECT_EQ(sampleJson(1, state).find('\n'), std::string::npos);
}

// The kernel's lines: every class once a log is read, 0 where none came; a log not read
// leaves the family out, as the session's record does.
TEST(Metrics, KernelLinesPerClass) {
  LiveState state;
  // Tells a log that was read and held nothing from one that was not read; the counts alone would
  // be 0 in both cases.
  state.kernelRead = true;
  state.kernelLines[static_cast<std::size_t>(kernel_log::Class::storage)] = 14;
  const auto found = families(prometheusText(state));
  ASSERT_TRUE(found.count("boardsuite_kernel_lines_total"));
  const Family& kernel = found.at("boardsuite_kernel_lines_total");
  EXPECT_EQ(kernel.type, "counter");
  EXPECT_EQ(kernel.samples, (std::vector<std::string>{
                                "boardsuite_kernel_lines_total{class=\"supply\"} 0",
                                "boardsuite_kernel_lines_total{class=\"storage\"} 14",
                                "boardsuite_kernel_lines_total{class=\"memory\"} 0",
                                "boardsuite_kernel_lines_total{class=\"processor\"} 0",
                                "boardsuite_kernel_lines_total{class=\"copies\"} 0",
                                "boardsuite_kernel_lines_total{class=\"other\"} 0"}));
  // The count of 14 is still in the state, so it is the flag alone that takes the family away.
  state.kernelRead = false;
  EXPECT_FALSE(families(prometheusText(state)).count("boardsuite_kernel_lines_total"));
  // The ended session's counts are its record's.
  SessionReport report = scripted::namedReport("heatsink");
  // Without this the report's counts would be left out, whatever they hold.
  report.record.kernel.read = true;
  report.record.kernel.classes[static_cast<std::size_t>(kernel_log::Class::memory)].count = 2;
  // Index 2 is the memory class, third in the fixed order supply, storage, memory.
  EXPECT_EQ(families(prometheusText(finalState(report))).at("boardsuite_kernel_lines_total").samples[2],
            "boardsuite_kernel_lines_total{class=\"memory\"} 2");
}

// A line of the kernel's in the stream: a kind of its own, on one line, its text as the
// record keeps it (escaped bytes, quotes and all).
TEST(Metrics, KernelLine) {
  // The text holds a real newline as well as \x9f spelled out in four characters; the first must
  // be escaped in the JSON, and the second must come back with its backslash.
  const kernel_log::Line line{kernel_log::Class::storage, 12.3456789, 3, 0,
                              "EXT4-fs error (device loop0): \"quoted\" \\x9f\nnext", true};
  const std::string text = kernelLineJson(line);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  const auto parsed = nlohmann::json::parse(text);
  // The one key at the top is what tells a reader this line from a sample, so the time stands
  // inside it and not beside it.
  ASSERT_EQ(parsed.size(), 1u);
  const auto& kernel = parsed.at("kernel");
  // Three decimals here, finer than a sample's one: 12.3456789 becomes 12.346.
  EXPECT_EQ(kernel["seconds"], 12.346);
  EXPECT_EQ(kernel["class"], "storage");
  EXPECT_EQ(kernel["priority"], 3);
  // Reading the JSON back gives the text unchanged, newline and quotes included.
  EXPECT_EQ(kernel["text"], line.text);
  EXPECT_EQ(kernel["cut"], true);
  EXPECT_FALSE(parsed.contains("seconds"));
}

// A running check's phase and progress; an ended one's class figures and the fill's bytes
// by class, each family once.
TEST(Metrics, CardCheck) {
  LiveState running;
  running.command = "card";
  running.cardPhase = "fill write";
  // A count of ten digits, which must come out in full and not rounded or with an exponent.
  running.cardBytes = 1073741824;
  running.cardMBs = 21.3;
  auto found = families(prometheusText(running));
  // The phase is carried by the label and the value is simply 1. The label has an underscore for
  // the space, whereas the sample line below keeps "fill write".
  EXPECT_EQ(found.at("boardsuite_card_phase_info").samples,
            std::vector<std::string>{"boardsuite_card_phase_info{phase=\"fill_write\"} 1"});
  EXPECT_EQ(found.at("boardsuite_card_progress_bytes").samples,
            std::vector<std::string>{"boardsuite_card_progress_bytes 1073741824"});
  EXPECT_EQ(found.at("boardsuite_card_fill_mb_per_second").samples,
            std::vector<std::string>{"boardsuite_card_fill_mb_per_second 21.3"});
  // The class figures come from the finished record, which a running check does not have yet.
  EXPECT_FALSE(found.count("boardsuite_card_speed"));

  CardRecord card;
  card.figures = {{"sequential write", "MB/s", {14.2}, 14.2, 14.2, 14.2},
                  {"random write", "IOPS", {213}, 213, 213, 213}};
  // Marks the block counts below as real ones, so that the fill's bytes can be given.
  card.blocksCounted = true;
  card.okBlocks = 100;
  card.unreadableBlocks = 16;
  LiveState ended;
  // The record is enough to bring out the card's families: no command is set on this state yet.
  ended.card = card;
  found = families(prometheusText(ended));
  EXPECT_FALSE(found.count("boardsuite_card_phase_info"));
  // Names and units become label words: "sequential write" in MB/s turns into sequential_write and
  // mb_per_second.
  EXPECT_EQ(found.at("boardsuite_card_speed").samples,
            (std::vector<std::string>{"boardsuite_card_speed{figure=\"sequential_write\",unit=\"mb_per_second\"} 14.2",
                                      "boardsuite_card_speed{figure=\"random_write\",unit=\"iops\"} 213"}));
  // Blocks are turned into bytes at 4096 each: 100 x 4096 = 409600 and 16 x 4096 = 65536. Classes
  // without blocks are written as 0.
  EXPECT_EQ(found.at("boardsuite_card_fill_bytes").samples,
            (std::vector<std::string>{"boardsuite_card_fill_bytes{class=\"ok\"} 409600",
                                      "boardsuite_card_fill_bytes{class=\"changed\"} 0",
                                      "boardsuite_card_fill_bytes{class=\"corrupted\"} 0",
                                      "boardsuite_card_fill_bytes{class=\"overwritten\"} 0",
                                      "boardsuite_card_fill_bytes{class=\"unreadable\"} 65536"}));
  EXPECT_EQ(found.at("boardsuite_card_genuine").samples, std::vector<std::string>{"boardsuite_card_genuine 0"});
  const auto line = nlohmann::json::parse(sampleJson(1, running));
  EXPECT_EQ(line["card"]["phase"], "fill write");
  EXPECT_EQ(line["card"]["bytes"], 1073741824);
  // With the card command set, the sample line has the card key even when no phase is running, and
  // it is then null.
  ended.command = "card";
  EXPECT_TRUE(nlohmann::json::parse(sampleJson(1, ended))["card"].is_null());
  // Another command's lines keep their keys.
  EXPECT_FALSE(nlohmann::json::parse(sampleJson(1, LiveState{})).contains("card"));
}
