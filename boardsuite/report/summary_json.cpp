// summary.json: the session in one object, its fields described in the manual page (SUMMARY FIELDS).
#include "programs/result_text.h"
#include "report/session_report.h"
#include "judge/throttle.h"

#include <nlohmann/json.hpp>

namespace boardsuite {

namespace {

using nlohmann::json;

json optionalNumber(const std::optional<double>& value) { return value ? json(*value) : json(nullptr); }

json throttleJson(const std::optional<unsigned>& bits) {
  if (!bits) return {{"available", false}};
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%X", *bits);
  return {{"available", true},
          {"bits", hex},
          {"now", throttleNames(*bits, false)},
          {"since_boot", throttleNames(*bits, true)}};
}

json settingsJson(const Request& request) {
  json settings = {{"interval_seconds", request.interval},
                   {"idle_seconds", request.idleSeconds},
                   {"cooldown_seconds", request.cooldownSeconds},
                   {"max_temp_c", request.maxTemp ? json(*request.maxTemp) : json(nullptr)},
                   {"fail_on", throttleNames(request.failOn, false)}};
  if (request.command == "burnin" || request.command == "all") {
    const BurninSettings& burnin = request.burnin;
    settings["burnin"] = {{"program", burnin.program},
                          {"minutes", burnin.minutes},
                          {"copies", burnin.copies == kAllCores ? json("all") : json(burnin.copies)},
                          {"section", burnin.section > 0 ? json(burnin.section) : json(nullptr)},
                          {"kwords", burnin.kwords > 0 ? json(burnin.kwords) : json(nullptr)}};
  }
  if (request.command == "memory" || request.command == "all") {
    const MemorySettings& memory = request.memory;
    settings["memory"] = {{"program", "intstress"},
                          {"kbytes", memory.kbytes},
                          {"seconds_per_test", memory.seconds},
                          {"copies", memory.copies == kAllCores ? json("all") : json(memory.copies)}};
  }
  if (request.command == "loops" || request.command == "all") {
    const LoopsSettings& loops = request.loops;
    settings["loops"] = {{"program", "livloops"},
                         {"seconds_per_kernel", loops.seconds},
                         {"copies", loops.copies == kAllCores ? json("all") : json(loops.copies)}};
  }
  if (request.command == "storage" || request.command == "all") {
    const StorageSettings& storage = request.storage;
    const auto given = [](int value) { return value > 0 ? json(value) : json(nullptr); };
    settings["storage"] = {{"program", "storestress"},
                           {"copies", storage.copies == kAllCores ? json("all") : json(storage.copies)},
                           {"folder", storage.folder.empty() ? json(nullptr) : json(storage.folder)},
                           {"patterns", given(storage.patterns)},
                           {"repeats", given(storage.repeats)},
                           {"minutes", given(storage.minutes)},
                           {"block_seconds", given(storage.blockSeconds)},
                           {"cached", storage.cached},
                           {"file_mbytes", storageFileMbytes(storage)},
                           {"reading_minutes", storageReadingMinutes(storage)}};
  }
  if (request.command == "graphics" || request.command == "all") {
    const GraphicsSettings& graphics = request.graphics;
    const GraphicsShape shape = graphicsShape(graphics);
    settings["graphics"] = {{"program", "Vistamark"},
                            {"mode", graphics.benchmark ? "benchmark" : "reliability"},
                            {"minutes", graphics.benchmark ? json(nullptr) : json(graphics.minutes)},
                            {"tests", shape.tests},
                            {"seconds_per_test", shape.testSeconds},
                            {"width", shape.width},
                            {"height", shape.height},
                            {"off_screen", graphics.offScreen}};
  }
  return settings;
}

json copyJson(const CopyVerdict& copy) {
  json speed = nullptr;
  if (copy.speed) speed = {{"unit", copy.unit}, {"min", copy.speed->min}, {"median", copy.speed->median}, {"max", copy.speed->max}};
  json passes = json::array();
  for (const Pass& pass : copy.passList) passes.push_back({{"seconds", pass.seconds}, {"speed", pass.speed}, {"sound", pass.sound}});
  return {{"label", copy.label},
          {"stage", copy.stage},
          {"results_file", copy.resultsFile},
          {"sound", copy.sound()},
          {"passes", copy.passes},
          {"passes_expected", copy.passesExpected > 0 ? json(copy.passesExpected) : json(nullptr)},
          {"errors", copy.errors},
          {"speed", speed},
          {"pass_list", passes},
          {"started_at_seconds", copy.startedAt >= 0 ? json(copy.startedAt) : json(nullptr)},
          {"error_lines", copy.errorLines},
          {"problems", copy.problems}};
}

// [{"from_seconds", "to_seconds"}] for stretches of the session.
json stretchesJson(const std::vector<Stretch>& stretches) {
  json list = json::array();
  for (const Stretch& stretch : stretches) list.push_back({{"from_seconds", stretch.from}, {"to_seconds", stretch.to}});
  return list;
}

json phasesJson(const Phases& phases) {
  const auto span = [](const std::optional<double>& from, const std::optional<double>& to) {
    return from && to ? json{{"from_seconds", *from}, {"to_seconds", *to}} : json(nullptr);
  };
  return {{"idle", span(phases.idleStart, phases.idleEnd)},
          {"load", span(phases.loadStart, phases.loadEnd)},
          {"cooldown", span(phases.loadEnd, phases.cooldownEnd)}};
}

json coolingJson(const CoolingFigures& cooling) {
  json held = json::object();
  for (const SpeedHeld& stage : cooling.speedHeld) held[stage.stage] = optionalNumber(stage.share);
  return {{"idle_c", optionalNumber(cooling.idleC)},
          {"peak_c", optionalNumber(cooling.peakC)},
          {"peak_at_seconds", optionalNumber(cooling.peakAtSeconds)},
          {"steady_c", optionalNumber(cooling.steadyC)},
          {"first_throttle_seconds", optionalNumber(cooling.firstThrottleSeconds)},
          {"full_clock_mhz", cooling.fullClockMHz ? json(*cooling.fullClockMHz) : json(nullptr)},
          {"full_clock_share", optionalNumber(cooling.fullClockShare)},
          {"full_clock_from", cooling.fullClockMHz ? json(cooling.fullClockFrom) : json(nullptr)},
          {"speed_held", held},
          {"cooldown_seconds", optionalNumber(cooling.cooldownSeconds)}};
}

// A folder's name or a program's words may hold bytes that are no UTF-8: each is
// replaced, as in every output, so that the summary is JSON that any reader takes.
void makeWellFormed(json& value) {
  if (value.is_string()) {
    std::string& text = value.get_ref<std::string&>();
    if (!isValidUtf8(text)) text = validUtf8(text);
  } else if (value.is_structured()) {
    for (json& item : value) makeWellFormed(item);
  }
}

}  // namespace

std::string summaryJson(const SessionReport& report, int exitStatus) {
  json copies = json::array();
  for (const CopyVerdict& copy : report.verdict.copies) copies.push_back(copyJson(copy));
  json events = json::array();
  for (const ClockFall& fall : report.falls) {
    events.push_back({{"seconds", fall.at},
                      {"time", utcText(report.record.startedWall, fall.at)},
                      {"temperature_c", optionalNumber(fall.celsius)},
                      {"arm_mhz_before", fall.fromMHz},
                      {"arm_mhz", fall.toMHz},
                      {"throttled", throttleJson(fall.throttle)}});
  }
  const json stretches = stretchesJson(report.stretches);

  const LoadThrottling load = loadThrottling(report);
  json flagSeconds = json::object();
  for (const ThrottleFlag& flag : kThrottleFlags)
    flagSeconds[flag.name] = report.throttlingAvailable ? json(load.flagSeconds[flag.bit]) : json(nullptr);
  json limit = nullptr;
  if (report.request.maxTemp)
    limit = {{"max_temp_c", *report.request.maxTemp},
             {"reached_at_seconds", optionalNumber(report.record.limitAt)},
             {"reached_c", optionalNumber(report.record.limitCelsius)}};

  json unwritten = json::array();
  for (const std::string& path : report.unwritten) unwritten.push_back(path.substr(path.rfind('/') + 1));

  json summary = {
      {"format", "boardsuite-summary"},
      {"format_version", 1},
      {"command", report.request.command},
      {"label", report.request.label.empty() ? json(nullptr) : json(report.request.label)},
      {"verdict", verdictWord(report)},
      {"verdict_reasons", outcome(report).reasons},
      {"exit_status", exitStatus >= 0 ? exitStatus : verdictStatus(report)},
      {"complete", !report.verdict.interrupted},
      {"files_not_written", unwritten},
      {"started", utcText(report.record.startedWall)},
      {"seconds", report.record.seconds},
      {"settings", settingsJson(report.request)},
      {"board",
       {{"model", report.board.model},
        {"kernel", report.board.kernel},
        {"machine", report.board.machine},
        {"hostname", report.board.hostname},
        {"online_cores", report.board.onlineCores}}},
      {"temperature_c", {{"peak", optionalNumber(report.peakCelsius)}}},
      {"arm_mhz",
       {{"min", report.maxArmMHz > 0 ? json(report.minArmMHz) : json(nullptr)},
        {"max", report.maxArmMHz > 0 ? json(report.maxArmMHz) : json(nullptr)}}},
      {"throttling",
       {{"available", report.throttlingAvailable},
        {"last", throttleJson(report.lastThrottle)},
        {"throttled_stretches", stretches},
        {"load_seconds_throttled", report.throttlingAvailable ? json(load.seconds) : json(nullptr)},
        {"load_seconds_by_flag", flagSeconds},
        {"load_seconds_not_measured", report.throttlingAvailable ? json(load.unmeasured) : json(nullptr)},
        {"gaps", stretchesJson(report.gaps)},
        {"under_voltage_seen", load.underVoltageSeen},
        {"clock_falls", events}}},
      {"phases", phasesJson(report.phases)},
      {"limit", limit},
      {"cooling", coolingJson(report.cooling)},
      {"copies", copies},
      {"notes", report.verdict.notes},
      {"samples", report.samples.size()},
      {"frontend",
       {{"cpu_seconds", report.record.frontendCpuSeconds}, {"sampler_cpu_seconds", report.record.samplerCpuSeconds}}},
  };
  makeWellFormed(summary);
  // The keys are the front-end's own names; should one hold such bytes, it is replaced too.
  return summary.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace boardsuite
