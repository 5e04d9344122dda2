/*
 * Publishes a session's state in two forms: a Prometheus text file rewritten whole, and a stream
 * with one JSON object per sample. Both are rendered from a LiveState by prometheusText and
 * sampleJson, which do no file work; LiveOutputs holds the destinations and the pace of the
 * metrics. finalState builds the same kind of state from the finished report, so closing figures
 * go through the same rendering as live ones. A failure of the sample stream is noted once and
 * ends that stream alone.
 */
#include "live_outputs.h"

#include "result_text.h"
#include "results_file.h"
#include "session_report.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

namespace boardsuite {

namespace {

// As --fail-on names them: the label values stay free of spaces.
constexpr const char* kFlagNames[4] = {"under-voltage", "capped", "throttled", "soft-limit"};

// Ten significant digits keep a clock such as 1500000000 Hz exact and free of an exponent.
std::string number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// Writes the two header lines that stand before a metric's samples; call it once per metric name,
// ahead of its first sample.
void family(std::string& text, const char* name, const char* type, const char* help) {
  appendf(text, "# HELP %s %s\n# TYPE %s %s\n", name, help, name, type);
}

std::string quoted(const std::string& value) {
  std::string text(1, '"');
  text += prometheusEscaped(value);
  text += '"';
  return text;
}

// Tenths of a second, as samples.csv gives them.
double tenths(double seconds) { return std::round(seconds * 10) / 10; }

}  // namespace

// Any word not listed, an empty one included, counts as still running.
int verdictValue(const std::string& word) {
  if (word == "PASS") return 0;
  if (word == "PASS-THROTTLED") return 1;
  if (word == "FAIL") return 2;
  if (word == "INTERRUPTED") return 3;
  return 4;
}

// Escapes the three characters that would break a quoted label value. Other bytes pass unchanged,
// so UTF-8 text stays whole.
std::string prometheusEscaped(const std::string& value) {
  std::string escaped;
  for (char c : value) {
    if (c == '\\')
      escaped += "\\\\";
    else if (c == '"')
      escaped += "\\\"";
    else if (c == '\n')
      escaped += "\\n";
    else
      escaped += c;
  }
  return escaped;
}

std::string prometheusText(const LiveState& state) {
  std::string text;
  family(text, "boardsuite_verdict", "gauge",
         "The session's verdict: 0 PASS, 1 PASS-THROTTLED, 2 FAIL, 3 INTERRUPTED, 4 running.");
  appendf(text, "boardsuite_verdict{command=%s,label=%s} %d\n", quoted(state.command).c_str(),
          quoted(state.label).c_str(), verdictValue(state.verdict));
  // The sum is written even when it is 0, so the counter is there from the first write.
  int errors = 0;
  for (const LiveCopy& copy : state.copies) errors += copy.errors;
  family(text, "boardsuite_errors_total", "counter", "Errors the session's programs reported.");
  appendf(text, "boardsuite_errors_total %d\n", errors);
  // A value not measured yet is left out: no sample stands for it.
  if (state.celsius) {
    family(text, "boardsuite_temperature_celsius", "gauge", "The board's temperature at the latest sample.");
    appendf(text, "boardsuite_temperature_celsius %s\n", number(*state.celsius).c_str());
  }
  if (state.peakCelsius) {
    family(text, "boardsuite_peak_temperature_celsius", "gauge", "The highest temperature of the session so far.");
    appendf(text, "boardsuite_peak_temperature_celsius %s\n", number(*state.peakCelsius).c_str());
  }
  // A clock of 0 means not measured. The factor turns MHz into hertz: 1500 becomes 1500000000.
  if (state.armMHz > 0) {
    family(text, "boardsuite_arm_clock_hertz", "gauge", "The ARM clock at the latest sample.");
    appendf(text, "boardsuite_arm_clock_hertz %s\n", number(state.armMHz * 1e6).c_str());
  }
  // The test is for an answer, not for set bits: an answer of 0 is written as 0.
  if (state.throttle) {
    family(text, "boardsuite_throttled_flags", "gauge", "The firmware's latest get_throttled answer, its raw bits.");
    appendf(text, "boardsuite_throttled_flags %u\n", *state.throttle);
  }
  family(text, "boardsuite_throttled_seconds_total", "counter",
         "Seconds of the session with each throttling flag set now, from the firmware's answers.");
  // All four flags get a line, zeros too. The bit number indexes both the names and flagSeconds,
  // so the two must keep the same order.
  for (int bit = 0; bit < 4; ++bit)
    appendf(text, "boardsuite_throttled_seconds_total{flag=%s} %s\n", quoted(kFlagNames[bit]).c_str(),
            number(state.flagSeconds[bit]).c_str());
  // The header waits for the first copy that has a speed and is written once; if no copy has one,
  // the metric is left out altogether.
  bool speedFamily = false;
  for (const LiveCopy& copy : state.copies) {
    if (!copy.speed) continue;
    if (!speedFamily)
      family(text, "boardsuite_pass_speed", "gauge", "The speed of each copy's latest pass, in its unit.");
    speedFamily = true;
    appendf(text, "boardsuite_pass_speed{stage=%s,copy=%s,unit=%s} %s\n", quoted(copy.stage).c_str(),
            quoted(copy.label).c_str(), quoted(copy.unit).c_str(), number(*copy.speed).c_str());
  }
  family(text, "boardsuite_last_run_timestamp_seconds", "gauge",
         "When this file was written (Unix time): at the session's end, its end.");
  appendf(text, "boardsuite_last_run_timestamp_seconds %lld\n", static_cast<long long>(state.wallTime));
  return text;
}

std::string sampleJson(double seconds, const LiveState& state) {
  using json = nlohmann::ordered_json;
  // A copy without a pass yet stays in the list with a null speed, so readers can tell it from a
  // copy that does not exist.
  json copies = json::array();
  for (const LiveCopy& copy : state.copies) {
    copies.push_back({{"stage", copy.stage},
                      {"copy", copy.label},
                      {"speed", copy.speed ? json(*copy.speed) : json(nullptr)},
                      {"unit", copy.unit}});
  }
  // Unmeasured values are written as null, which gives every line the same keys in the same order.
  const json line = {{"seconds", tenths(seconds)},
                     {"phase", state.phase},
                     {"stage", state.stage.empty() ? json(nullptr) : json(state.stage)},
                     {"temperature", state.celsius ? json(*state.celsius) : json(nullptr)},
                     {"clock", state.armMHz > 0 ? json(state.armMHz) : json(nullptr)},
                     {"flags", state.throttle ? json(*state.throttle) : json(nullptr)},
                     {"copies", copies}};
  // Program output may hold bytes that are no UTF-8: they must not end the stream.
  return line.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string sessionLabel(const std::string& label, const std::string& out) {
  if (!label.empty()) return label;
  std::error_code error;
  // With the error code given, a failure to resolve the path does not throw: it gives an empty
  // path and so an empty label.
  const auto folder = std::filesystem::absolute(out, error).lexically_normal();
  // "results/" names its folder as "results" does.
  return (folder.has_filename() ? folder : folder.parent_path()).filename().string();
}

LiveState finalState(const SessionReport& report) {
  LiveState state;
  state.command = report.request.command;
  state.label = sessionLabel(report.request.label, report.request.out);
  // Without samples the temperature and clock keep their defaults.
  if (!report.samples.empty()) {
    state.celsius = report.samples.back().celsius;
    state.armMHz = report.samples.back().armMHz;
  }
  state.peakCelsius = report.peakCelsius;
  state.throttle = report.lastThrottle;
  // Each answered reading stands for one whole interval: three readings with bit 2 set, at an
  // interval of 2 s, give flagSeconds[2] 6 s. Unanswered readings add nothing.
  for (const ThrottleReading& reading : report.record.throttle)
    if (reading.bits)
      for (int bit = 0; bit < 4; ++bit)
        if ((*reading.bits >> bit) & 1u) state.flagSeconds[bit] += report.request.interval;
  for (const CopyVerdict& copy : report.verdict.copies) {
    LiveCopy live{copy.stage, copy.label, copy.unit, std::nullopt, copy.errors};
    if (!copy.passList.empty()) live.speed = copy.passList.back().speed;
    state.copies.push_back(live);
  }
  state.verdict = verdictWord(report);
  state.wallTime = std::time(nullptr);
  return state;
}

// An empty samplesPath means no stream and "-" means standard output, which is borrowed and so
// never closed here. A file that cannot be opened is noted and the session goes on without it.
LiveOutputs::LiveOutputs(std::string prometheusPath, std::string samplesPath, double metricsEvery)
    : prometheus_(std::move(prometheusPath)), every_(metricsEvery) {
  if (samplesPath.empty()) return;
  if (samplesPath == "-") {
    samples_ = stdout;
    samplesName_ = "standard output";
    return;
  }
  samplesName_ = std::filesystem::path(samplesPath).filename().string();
  // The e flag closes the file on exec, so programs started meanwhile do not inherit it.
  samples_ = std::fopen(samplesPath.c_str(), "we");
  ownSamples_ = samples_ != nullptr;
  if (samples_ == nullptr) {
    results::noteFailure(samplesName_.c_str(), errno);
    samplesFailed_ = true;
  }
}

// Closing flushes what is left and can itself fail; that is noted unless an earlier failure
// already was.
LiveOutputs::~LiveOutputs() {
  if (ownSamples_ && std::fclose(samples_) != 0 && !samplesFailed_)
    results::noteFailure(samplesName_.c_str(), errno);
}

// Answering true also uses up the turn, so ask once per tick. With every_ 5 and the next turn at
// 5, a call at 12 returns true and moves the turn to 15: missed turns give one write, not several.
// every_ must be above 0 for the loop to end.
bool LiveOutputs::metricsDue(double seconds) {
  if (prometheus_.empty() || seconds < nextMetrics_) return false;
  while (nextMetrics_ <= seconds) nextMetrics_ += every_;
  return true;
}

void LiveOutputs::writeMetrics(const LiveState& state) {
  if (prometheus_.empty()) return;
  const std::filesystem::path path(prometheus_);
  // A bare file name has no parent path, so the current folder is named explicitly.
  const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
  // By way of a whole copy beside it, renamed over it: the collector never reads half a file.
  writeWhole(folder, path.filename().c_str(), prometheusText(state));
}

void LiveOutputs::writeSample(double seconds, const LiveState& state) {
  if (samples_ == nullptr || samplesFailed_) return;
  const std::string line = sampleJson(seconds, state) + "\n";
  // Cleared so that an older error is not blamed; if the failing call sets none, EIO is reported.
  errno = 0;
  // Flushing after each line lets a reader follow along and makes a full disk show at this sample,
  // not at the close.
  if (std::fputs(line.c_str(), samples_) < 0 || std::fflush(samples_) != 0) {
    // What may stand after the failure is no whole line: nothing more is written.
    results::noteFailure(samplesName_.c_str(), errno != 0 ? errno : EIO);
    samplesFailed_ = true;
  }
}

}  // namespace boardsuite
