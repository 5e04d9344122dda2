/*
 * Reads saved session folders and sets them side by side as a console table, a CSV file and an SVG
 * picture. runCompare drives it: loadSessions calls loadSession for each folder, and the sessions
 * that load go to the table and file writers in the order given. loadSession checks the summary's
 * format and version first, then takes its figures, and reads the samples last because their times
 * are shifted to the load's start found in the summary. A figure that is absent stays an empty
 * optional up to the output, which shows it as a dash or an empty cell. A folder that fails is
 * left out with a reason, and the others are still compared.
 */
#include "compare.h"

#include "cooling.h"
#include "plot.h"
#include "result_text.h"
#include "session_report.h"
#include "verdict.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <map>

namespace boardsuite {

namespace {

using nlohmann::json;

// Piece after piece: GCC 12 misjudges chains of string + string as overlapping copies.
std::string joined(std::initializer_list<std::string> pieces) {
  std::string text;
  for (const std::string& piece : pieces) text.append(piece);
  return text;
}

// A missing key, a value of another kind and a parent that is no object all give none, so callers
// can pass whatever they found without checking it first.
std::optional<double> number(const json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || !object[key].is_number()) return std::nullopt;
  return object[key].get<double>();
}

// As lenient as number: anything but text reads as empty, which callers treat as not given.
std::string textOf(const json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || !object[key].is_string()) return "";
  return object[key].get<std::string>();
}

// One CSV line's fields, quotes undone.
std::vector<std::string> csvFields(const std::string& line) {
  // Starting with one field means n separating commas give n + 1 fields: "a,,b" gives three, and
  // an empty line gives one empty field.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Must be tested before the lone quote below, or a doubled quote would close and reopen the
    // field and be lost. The field "a ""b""" reads as a "b".
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      // Only a comma outside quotes gets here; one inside quotes falls to the last branch and is
      // kept as text.
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// Quotes a field only if it holds a comma, a quote or a line feed, and doubles the quotes inside,
// which csvFields undoes. The text 5" fan becomes "5"" fan".
std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// The whole field must be one finite number: "61.5" is read, while an empty field, "61.5C" and
// "nan" all give none.
std::optional<double> parsed(const std::string& field) {
  if (field.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(field.c_str(), &end);
  if (end == field.c_str() || *end != '\0' || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The samples, or why they cannot be trusted whole.
bool readSamples(const std::string& path, std::size_t expected, double loadStart, ComparedSession& session,
                 std::string& why) {
  const auto text = readFrom(path);
  if (!text) {
    why = "no samples.csv";
    return false;
  }
  const Lines lines = splitLines(*text);
  if (lines.complete.empty()) {
    why = "samples.csv is empty";
    return false;
  }
  const std::vector<std::string> header = csvFields(lines.complete.front());
  auto column = [&](const char* name) {
    const auto at = std::find(header.begin(), header.end(), name);
    // -1 marks a column the header lacks. Columns are found by name, so their order in the file
    // does not matter.
    return at == header.end() ? -1 : static_cast<int>(at - header.begin());
  };
  const int seconds = column("seconds"), celsius = column("temperature_c"), clock = column("arm_mhz");
  if (seconds < 0 || celsius < 0 || clock < 0) {
    why = "samples.csv lacks the columns seconds, temperature_c and arm_mhz";
    return false;
  }
  for (std::size_t row = 1; row < lines.complete.size(); ++row) {
    const std::vector<std::string> fields = csvFields(lines.complete[row]);
    // The field count is compared before any indexing, since the column positions come from the
    // header and a shorter row would be read past its end. A wrong count and an unreadable time
    // both end as damage.
    const auto at = fields.size() == header.size() ? parsed(fields[seconds]) : std::nullopt;
    if (!at) {
      // Row 0 is the header, so row + 1 is the line as an editor counts it.
      why = joined({"samples.csv is damaged at its line ", std::to_string(row + 1)});
      return false;
    }
    // Times become relative to the load's start: with loadStart 30, a sample at 12 s is stored at
    // -18. An unreadable temperature stays none, but an unreadable clock becomes 0.
    session.samples.push_back({*at - loadStart, parsed(fields[celsius]),
                               static_cast<int>(parsed(fields[clock]).value_or(0))});
  }
  // A last line cut off, or a count other than the summary's, rejects the whole session. Since the
  // caller passes 0 when the summary gives no count, such a session passes only without samples.
  if (lines.cutShort || session.samples.size() != expected) {
    why = joined({"samples.csv is cut short: ", std::to_string(session.samples.size()), " of the ",
                  std::to_string(expected), " samples the summary counts"});
    return false;
  }
  return true;
}

// Merges the copies by stage, in the order the stages first appear. The speeds of all passes of a
// stage are pooled before the median, so a copy with more passes weighs more.
std::vector<ComparedStage> stagesOf(const json& summary) {
  std::vector<ComparedStage> stages;
  std::map<std::string, std::vector<double>> speeds;
  const json copies = summary.value("copies", json::array());
  for (const json& copy : copies) {
    const std::string stage = textOf(copy, "stage");
    auto at = std::find_if(stages.begin(), stages.end(), [&](const ComparedStage& s) { return s.stage == stage; });
    // insert may move the vector's storage, so the iterator it returns replaces the old one.
    if (at == stages.end()) at = stages.insert(stages.end(), ComparedStage{stage, "", {}, {}});
    // The first copy that names a unit sets it for the stage; later ones are not compared with it.
    if (at->unit.empty() && copy.contains("speed")) at->unit = textOf(copy["speed"], "unit");
    for (const json& pass : copy.value("pass_list", json::array()))
      if (const auto speed = number(pass, "speed")) speeds[stage].push_back(*speed);
  }
  // The held speeds are keyed by stage name. A cooling value that is no object makes value()
  // throw, which loadSessions catches.
  const json held = summary.contains("cooling") ? summary["cooling"].value("speed_held", json::object()) : json::object();
  for (ComparedStage& stage : stages) {
    stage.medianSpeed = median(speeds[stage.stage]);
    stage.held = number(held, stage.stage.c_str());
  }
  return stages;
}

// The scale turns a share into a percentage: 0.934 with "%.0f%%" and scale 100 prints 93%.
std::string orNone(const std::optional<double>& value, const char* format, double scale = 1) {
  if (!value) return "-";
  char text[32];
  std::snprintf(text, sizeof text, format, *value * scale);
  return text;
}

std::string timeOrNone(const std::optional<double>& value) { return value ? plot::clockText(*value) : "-"; }

// Whole numbers from 100 up, three significant digits below: 1234.6 prints 1235 and 12.345 prints
// 12.3.
std::string speedText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, value >= 100 ? "%.0f" : "%.3g", value);
  return text;
}

}  // namespace

// Returns none with the reason in why for the failures it tests for itself. A field of the wrong
// kind can also leave it as a json exception, so callers need a handler as loadSessions has.
std::optional<ComparedSession> loadSession(const std::string& folder, std::string& why) {
  const std::string summaryPath = joined({folder, "/", kSummaryFile});
  const auto text = readFrom(summaryPath);
  if (!text) {
    why = std::filesystem::is_directory(folder) ? "no summary.json" : "no such folder";
    return std::nullopt;
  }
  // The false turns parse exceptions off; bad JSON comes back as a discarded value, tested next.
  const json summary = json::parse(*text, nullptr, false);
  if (summary.is_discarded() || !summary.is_object() || textOf(summary, "format") != "boardsuite-summary") {
    why = "summary.json is not a boardsuite summary";
    return std::nullopt;
  }
  const auto version = number(summary, "format_version");
  // The version must match exactly, and this comes before the other fields are read, as their
  // meaning depends on it.
  if (!version || *version != kSummaryFormatVersion) {
    why = joined({"summary.json has format_version ", version ? speedText(*version) : std::string("none"),
                  ", which this boardsuite does not know (it reads ", std::to_string(kSummaryFormatVersion), ")"});
    return std::nullopt;
  }
  ComparedSession session;
  session.folder = folder;
  session.label = textOf(summary, "label");
  if (session.label.empty()) {
    // A path such as runs/a/ normalizes with its trailing slash and so has no file name; its
    // parent path then yields "a". Making it absolute first gives "." a real name.
    const std::filesystem::path path = std::filesystem::absolute(folder).lexically_normal();
    session.label = path.has_filename() ? path.filename().string() : path.parent_path().filename().string();
  }
  session.board = summary.contains("board") ? textOf(summary["board"], "model") : "";
  session.command = textOf(summary, "command");
  session.verdict = textOf(summary, "verdict");
  session.throttlingAvailable =
      summary.contains("throttling") && summary["throttling"].value("available", false);
  const json cooling = summary.value("cooling", json::object());
  session.idleC = number(cooling, "idle_c");
  session.peakC = number(cooling, "peak_c");
  session.peakAtSeconds = number(cooling, "peak_at_seconds");
  session.steadyC = number(cooling, "steady_c");
  session.firstThrottleSeconds = number(cooling, "first_throttle_seconds");
  session.fullClockShare = number(cooling, "full_clock_share");
  session.cooldownSeconds = number(cooling, "cooldown_seconds");
  session.stages = stagesOf(summary);

  // Aligned at the load's start: where the summary says, else the first copy's start.
  const json phases = summary.value("phases", json::object());
  const auto given = phases.contains("load") ? number(phases["load"], "from_seconds") : std::nullopt;
  session.cooldownPhase = phases.contains("cooldown") && phases["cooldown"].is_object();
  // 1e300 stands for no start known yet, so that min can take the first copy's start without a
  // special case. If no copy has one, it is still there below and becomes 0, which leaves the
  // sample times unshifted.
  double loadStart = given.value_or(1e300);
  if (!given) {
    for (const json& copy : summary.value("copies", json::array()))
      if (const auto at = number(copy, "started_at_seconds")) loadStart = std::min(loadStart, *at);
  }
  if (loadStart > 1e299) loadStart = 0;
  const auto expected = number(summary, "samples");
  if (!readSamples(joined({folder, "/", kSamplesFile}), static_cast<std::size_t>(expected.value_or(0)), loadStart,
                   session, why))
    return std::nullopt;
  return session;
}

// Each folder ends in exactly one of the two lists, and the loaded sessions keep the order of the
// arguments.
LoadedSessions loadSessions(const std::vector<std::string>& folders) {
  LoadedSessions loaded;
  for (const std::string& folder : folders) {
    std::string why;
    try {
      if (auto session = loadSession(folder, why)) {
        loaded.sessions.push_back(std::move(*session));
        // Skips the leftOut entry below, which is reached both when loadSession returns none and
        // when it throws.
        continue;
      }
    } catch (const json::exception& error) {
      why = std::string("summary.json has a field of the wrong kind (") + error.what() + ")";
    }
    loaded.leftOut.push_back(folder + ": " + why);
  }
  return loaded;
}

std::string compareTable(const std::vector<ComparedSession>& sessions) {
  // The starting widths are the lengths of the headings, so a column never gets narrower than its
  // own title.
  int labelWidth = 7, boardWidth = 5, commandWidth = 7, verdictWidth = 7;
  for (const ComparedSession& s : sessions) {
    labelWidth = std::max(labelWidth, static_cast<int>(s.label.size()));
    boardWidth = std::max(boardWidth, static_cast<int>(s.board.size()));
    commandWidth = std::max(commandWidth, static_cast<int>(s.command.size()));
    verdictWidth = std::max(verdictWidth, static_cast<int>(s.verdict.size()));
  }
  std::string text;
  appendf(text, " %-*s  %-*s  %-*s  %-*s  %6s  %6s  %7s  %6s  %8s  %6s  %9s  %s\n", labelWidth, "Session", boardWidth,
      "Board", commandWidth, "Command", verdictWidth, "Verdict", "Idle C", "Peak C", "Peak at", "Steady", "Throttle",
      "Full", "Cool-down", "Median speed (held)");
  for (const ComparedSession& s : sessions) {
    // A dash means throttling could not be observed, whatever else the summary says; "never" is
    // claimed only where it could be observed and no first moment was recorded.
    const std::string throttle = !s.throttlingAvailable ? "-"
                                 : s.firstThrottleSeconds ? plot::clockText(*s.firstThrottleSeconds)
                                                          : "never";
    // The order matters: without a cool-down phase there is nothing to wait for, and without an
    // idle temperature there is no mark to reach. Only past both tests does a missing time mean
    // the mark was not reached.
    const std::string cooldown = !s.cooldownPhase ? "none" : !s.idleC ? "-"
                                 : s.cooldownSeconds ? plot::clockText(*s.cooldownSeconds)
                                                     : "not yet";
    std::string speeds;
    for (const ComparedStage& stage : s.stages) {
      if (!speeds.empty()) speeds += ", ";
      speeds.append(stage.stage).append(" ").append(stage.medianSpeed ? speedText(*stage.medianSpeed) : "-");
      speeds.append(" ").append(stage.unit);
      // A stage without a held share shows its speed alone; a share of 0.97 adds (97%).
      if (stage.held) speeds.append(" (").append(orNone(stage.held, "%.0f%%", 100)).append(")");
    }
    appendf(text, " %-*s  %-*s  %-*s  %-*s  %6s  %6s  %7s  %6s  %8s  %6s  %9s  %s\n", labelWidth, s.label.c_str(),
        boardWidth, s.board.c_str(), commandWidth, s.command.c_str(), verdictWidth, s.verdict.c_str(),
        orNone(s.idleC, "%.1f").c_str(), orNone(s.peakC, "%.1f").c_str(), timeOrNone(s.peakAtSeconds).c_str(),
        orNone(s.steadyC, "%.1f").c_str(), throttle.c_str(), orNone(s.fullClockShare, "%.0f%%", 100).c_str(),
        cooldown.c_str(), speeds.c_str());
  }
  text += " Times in min:s from the load's start. -: not measured. Full: share of the load at the full clock.\n"
          " Cool-down: until within 5 C of idle (not yet: not by the end; none: no cool-down phase).\n"
          " Held: the last minute's median speed against the first minute's.\n";
  return text;
}

// Every session gets the same columns, so the stages of all sessions are collected before the
// header is written.
std::string compareCsv(const std::vector<ComparedSession>& sessions) {
  std::vector<std::string> stages;
  for (const ComparedSession& s : sessions)
    for (const ComparedStage& stage : s.stages)
      if (std::find(stages.begin(), stages.end(), stage.stage) == stages.end()) stages.push_back(stage.stage);
  std::string text =
      "label,folder,board_model,command,verdict,idle_c,peak_c,peak_at_seconds,steady_c,first_throttle_seconds,"
      "full_clock_share,cooldown_seconds";
  for (const std::string& stage : stages)
    text += joined({",", stage, "_median_speed,", stage, "_unit,", stage, "_speed_held"});
  text += "\n";
  // An absent figure is an empty cell here, not the table's dash, so that numeric columns hold
  // only numbers.
  auto value = [](const std::optional<double>& v, const char* format) {
    if (!v) return std::string();
    char out[32];
    std::snprintf(out, sizeof out, format, *v);
    return std::string(out);
  };
  for (const ComparedSession& s : sessions) {
    text += joined({csvField(s.label), ",", csvField(s.folder), ",", csvField(s.board), ",", csvField(s.command), ",",
                    csvField(s.verdict)});
    // The explicit pair in the first item fixes the element type for the braced ones after it. The
    // order must match the header text above.
    for (const auto& [figure, format] : {std::pair{s.idleC, "%.1f"}, {s.peakC, "%.1f"}, {s.peakAtSeconds, "%.1f"},
                                         {s.steadyC, "%.1f"}, {s.firstThrottleSeconds, "%.1f"},
                                         {s.fullClockShare, "%.4f"}, {s.cooldownSeconds, "%.1f"}})
      text += joined({",", value(figure, format)});
    for (const std::string& name : stages) {
      const auto stage =
          std::find_if(s.stages.begin(), s.stages.end(), [&](const ComparedStage& c) { return c.stage == name; });
      if (stage == s.stages.end()) {
        // Three empty cells, for the median, unit and held columns of a stage this session did not
        // run, keep the later stages in their columns.
        text += ",,,";
        continue;
      }
      text += joined({",", value(stage->medianSpeed, "%.2f"), ",", csvField(stage->unit), ",", value(stage->held, "%.4f")});
    }
    text += "\n";
  }
  return text;
}

// Left-out folders are reported on stderr, apart from the table on stdout. One loaded session is
// enough to go on; with none, nothing is written and kNotMade is returned.
int runCompare(const std::vector<std::string>& folders, const std::string& out) {
  const LoadedSessions loaded = loadSessions(folders);
  for (const std::string& why : loaded.leftOut) std::fprintf(stderr, "boardsuite: left out %s\n", why.c_str());
  if (loaded.sessions.empty()) {
    std::fprintf(stderr, "boardsuite: no session left to compare\n");
    return kNotMade;
  }
  std::fputs(compareTable(loaded.sessions).c_str(), stdout);
  std::error_code error;
  std::filesystem::create_directories(out, error);
  bool written = writeWhole(out, kCompareCsvFile, compareCsv(loaded.sessions));
  // The call stands before the && so that the picture is still written when the CSV failed; the
  // result is true only if both were.
  written = writeWhole(out, kCompareSvgFile, compareSvg(loaded.sessions)) && written;
  if (written) std::printf(" Comparison: %s/%s, %s/%s\n", out.c_str(), kCompareSvgFile, out.c_str(), kCompareCsvFile);
  std::fflush(stdout);
  return written ? kSound : 3;
}

}  // namespace boardsuite
