/*
 * Turns the folders of finished sessions into one comparison: a table on stdout, and a CSV and an
 * SVG in the output folder. runCompare hands the folders to loadSessions, which skips a folder
 * named twice and has loadSession read each other one. The summary is read before the samples,
 * because its length, sample count and load start are what each row of samples.csv is judged and
 * shifted by. A reader fails either by throwing Damaged or by filling why and returning nothing;
 * loadSession turns both into a reason, so one bad folder is left out and the others are still
 * compared.
 */
#include "compare/compare.h"

#include "compare/compare_card.h"
#include "compare/compare_text.h"
#include "compare/summary_reading.h"
#include "judge/cooling.h"
#include "kernel_log.h"
#include "judge/power_figures.h"
#include "judge/verdict.h"
#include "programs/result_text.h"
#include "report/plot.h"
#include "report/session_report.h"
#include "report/summary_fields.h"

#include "power_bounds.h"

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
using namespace summary_reading;
namespace f = summary_fields;

// Sessions are minutes to days long; a length beyond a few years is damage, and kept out
// so that the pictures' time axes stay finite.
constexpr double kLongestSession = 1e8;
// The monitor's first sample may come a little before the session's clock starts, its
// last a little after the end.
constexpr double kClockSlack = 60;
// Well above any ARM clock, well within an int.
constexpr double kHighestMHz = 1e6;
// The summary's count is cast to std::size_t before the samples are read; this bound keeps the
// double within that type's range, where the cast is defined.
constexpr double kMostSamples = 1e9;
// In volts, held against the sag's absolute value: -0.2, a supply that rose under load, passes,
// and -12 does not.
constexpr double kMostSag = 10;

// A supply or power reading, judged by the readers' own rule: a figure no reader would have
// recorded is damage.
struct Reading {
  // Carries its own "no", because the messages end in "is " and this noun: a fan at -5 reads "-5
  // is no fan's speed".
  const char* noun;
  bool (*sound)(double);
};
constexpr Reading kWatts{"no board's power", sensors::soundWatts};
constexpr Reading kVolts{"no supply's voltage", sensors::soundSupplyVolts};
// Far above any fan's tachometer.
constexpr bool soundRpm(double rpm) { return rpm >= 0 && rpm <= 1e6; }
constexpr Reading kRpm{"no fan's speed", soundRpm};

// The message names the bare length, though both checks that use it allow kClockSlack beyond that
// length.
std::string outside(const std::string& name, double value, double length) {
  return joined({name, " ", figureText(value), " is outside the session's ", plot::clockText(length)});
}

// Where a moment is counted from: the session's start as the monitor saw it, the load's
// start, or the front-end's own clock, which reads nothing before the session began.
enum class Clock { session, fromLoad, frontEnd };

// A moment within the session's length.
std::optional<double> moment(const json& object, const std::string& where, const char* key, double length,
                             Clock clock = Clock::session) {
  const auto value = number(object, where, key);
  // For a session of 600 seconds, with the slack of 60, a moment may lie from -60 to 660 on the
  // session's clock, from 0 to 660 on the front-end's, and from -660 to 660 when counted from the
  // load, since the load may start as late as the session's end.
  const double earliest = clock == Clock::fromLoad ? -length - kClockSlack : clock == Clock::session ? -kClockSlack : 0;
  // Written as "not within" rather than "below or above", so that a NaN, which fails every
  // comparison, would be refused too. A missing value skips the test and is returned as missing.
  if (value && !(*value >= earliest && *value <= length + kClockSlack))
    throw Damaged(joined({"summary.json's ", outside(where.empty() ? key : where + "." + key, *value, length)}));
  return value;
}

// A figure that is missing is returned as missing and not judged; one that is there but fails the
// kind's rule throws Damaged, which costs the whole session and not just this figure.
std::optional<double> reading(const json& object, const std::string& where, const char* key, const Reading& kind) {
  const auto value = number(object, where, key);
  if (value && !kind.sound(*value))
    throw Damaged(joined({"summary.json's ", where, ".", key, " ", figureText(*value), " is ", kind.noun}));
  return value;
}

// The power figures compare does not show are checked as the shown ones are: a summary
// damaged there is damaged.
void checkPower(const json& power, double length) {
  const std::string where = f::top::power;
  textOf(power, where, f::power::source);
  // The results are dropped here and below: these calls are made for the Damaged that an
  // impossible figure throws.
  reading(power, where, f::power::inputVoltsIdle, kVolts);
  reading(power, where, f::power::wattsMedian, kWatts);
  for (const char* key : {f::power::coreVoltsMin, f::power::coreVoltsMax, f::power::minInputVolts})
    reading(power, where, key, kVolts);
  // Taken by the front-end's sampler.
  for (const char* key : {f::power::inputVoltsMinAtSeconds, f::power::wattsPeakAtSeconds})
    moment(power, where, key, length, Clock::frontEnd);
  const std::string fans = joined({where, ".", f::power::fans});
  eachObject(listOf(power, where, f::power::fans), fans, [](const json& fan, const std::string& item) {
    textOf(fan, item, f::fan::name);
    reading(fan, item, f::fan::rpmMedian, kRpm);
    reading(fan, item, f::fan::rpmPeak, kRpm);
  });
}

// More lines than a kernel logs in years at its fastest.
constexpr double kMostKernelLines = 1e15;

// The kernel object, read as warily as the rest: each class's count, its moments within
// the session and its lines; a class this boardsuite does not know is damage.
void readKernel(const json& summary, double length, ComparedSession& session) {
  namespace k = f::kernel;
  const auto at = summary.find(f::top::kernel);
  // Returning here leaves kernelRead unset, and kernelWords relies on that to tell an old summary
  // from one whose log was there but could not be read, where kernelRead is false.
  if (at == summary.end() || at->is_null()) return;  // a summary from before the kernel's log was read
  const json& kernel = objectOf(summary, "", f::top::kernel);
  const std::string where = f::top::kernel;
  session.kernelRead = flag(kernel, where, k::readable);
  textOf(kernel, where, k::notRead);
  textOf(kernel, where, k::path);
  for (const char* key : {k::records, k::usersRecords, k::overwritten, k::unreadable, k::cut, k::outside}) {
    const auto count = number(kernel, where, key);
    // The floor test refuses a fraction such as 2.5. Up to 1e15 a double still holds every whole
    // number exactly, so a count that passes has lost nothing to rounding.
    if (count && !(*count >= 0 && *count <= kMostKernelLines && *count == std::floor(*count)))
      throw Damaged(joined({"summary.json's ", where, ".", key, " ", figureText(*count), " is no count of lines"}));
  }
  textOf(kernel, where, k::readFailed);
  moment(kernel, where, k::readFailedAtSeconds, length, Clock::frontEnd);
  moment(kernel, where, k::underVoltageAtSeconds, length, Clock::frontEnd);
  // Checks a list of log lines and keeps none of it; used for the users' lines and again for each
  // class's. The path in within is carried along only so that a message can name the exact item.
  const auto lines = [&](const json& object, const std::string& within, const char* key) {
    eachObject(listOf(object, within, key), joined({within, ".", key}), [&](const json& line, const std::string& item) {
      moment(line, item, k::seconds, length, Clock::frontEnd);
      const auto priority = number(line, item, k::priority);
      // The kernel's log has the eight syslog levels, 0 for an emergency to 7 for debugging.
      if (priority && !(*priority >= 0 && *priority <= 7 && *priority == std::floor(*priority)))
        throw Damaged(joined({"summary.json's ", item, ".", k::priority, " ", figureText(*priority), " is no priority"}));
      textOf(line, item, k::text);
      flag(line, item, k::cut);
    });
  };
  lines(kernel, where, k::usersLines);
  const std::string classes = joined({where, ".", k::classes});
  for (const auto& [name, seen] : objectOf(kernel, where, k::classes).items()) {
    const std::string item = joined({classes, ".", name});
    // This must come before the sort below: rank dereferences classNamed's result without a test,
    // which holds only because each name that reaches kernelClasses has been found here first.
    if (!kernel_log::classNamed(name))
      throw Damaged(joined({"summary.json's ", classes, " names ", validUtf8(name), ", no class of the kernel's"}));
    if (!seen.is_object()) throw Damaged(joined({"summary.json's ", item, " is ", kindOf(seen), ", not an object"}));
    const auto count = number(seen, item, k::count);
    if (count && !(*count >= 0 && *count <= kMostKernelLines && *count == std::floor(*count)))
      throw Damaged(joined({"summary.json's ", item, ".", k::count, " ", figureText(*count), " is no count of lines"}));
    moment(seen, item, k::firstSeconds, length, Clock::frontEnd);
    moment(seen, item, k::lastSeconds, length, Clock::frontEnd);
    lines(seen, item, k::lines);
    // A class with no count, or a count of 0, is checked but not kept. A log that was read and has
    // no lines of any class therefore leaves the list empty, which kernelWords shows as "nothing".
    // The cast cannot overflow, as the count is at most 1e15.
    if (count && *count > 0) session.kernelClasses.emplace_back(name, static_cast<long long>(*count));
  }
  // In the order the console says them, whatever the file's.
  const auto rank = [](const std::string& name) { return static_cast<int>(*kernel_log::classNamed(name)); };
  std::sort(session.kernelClasses.begin(), session.kernelClasses.end(),
            [&](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
}

// The kernel's classes in words: "storage 14, memory 1", "nothing", "not read", "-" for a
// summary from before the log was read; in compare.csv "storage=14;memory=1".
std::string kernelWords(const ComparedSession& s, bool csv) {
  if (!s.kernelRead) return csv ? "" : "-";
  // The table and the CSV share these words; only the unset case above and the separators differ
  // between them.
  if (!*s.kernelRead) return "not read";
  if (s.kernelClasses.empty()) return "nothing";
  std::string text;
  for (const auto& [name, count] : s.kernelClasses)
    text += joined({text.empty() ? "" : csv ? ";" : ", ", name, csv ? "=" : " ", std::to_string(count)});
  return text;
}

// Walks a summary.json the parser refused, to name the field whose number no double
// holds (1e400): the parser says only that the number overflowed.
class FieldOfOverflow : public json::json_sax_t {
 public:
  // Set only for a number out of range. When it stays empty, readSession goes on to its general
  // answer, that the file is no boardsuite summary.
  std::optional<std::string> why;

  // A true answer tells the parser to go on. The scalars' values are ignored, since only their
  // place in the document is wanted, but each must still be counted by value().
  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(json::number_integer_t) override { return value(); }
  bool number_unsigned(json::number_unsigned_t) override { return value(); }
  bool number_float(json::number_float_t, const json::string_t&) override { return value(); }
  bool string(json::string_t&) override { return value(); }
  bool binary(json::binary_t&) override { return value(); }
  bool start_object(std::size_t) override { return open(false); }
  bool start_array(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(json::string_t& name) override {
    // A key arrives only inside an open object, so the last frame is that object's. It is
    // overwritten at each member, and so names the member in hand when the parser stops.
    frames_.back().key = name;
    return true;
  }
  bool parse_error(std::size_t, const std::string& token, const nlohmann::detail::exception& error) override {
    // 406: a number beyond the double's range.
    if (error.id != 406) return false;
    // A number can be written with hundreds of digits: one longer than 40 characters is shown as
    // its first 37 and three dots, 40 in all.
    std::string shown = token.size() > 40 ? token.substr(0, 37) + "..." : token;
    why = joined({"summary.json's ", path(), " ", shown, " is beyond the numbers a reader holds (-1.8e308 to 1.8e308)"});
    return false;
  }

 private:
  // One frame for each object or list still open, the outermost first, so that reading them in
  // order spells the path to the current value.
  struct Frame {
    bool list;
    std::size_t next = 0;  // a list's item
    std::string key;       // an object's member
  };
  std::vector<Frame> frames_;

  bool value() {
    // Counts the items already finished, which makes it the zero-based index of the one being read
    // when an error comes. A value inside an object changes nothing, as its key already names it.
    if (!frames_.empty() && frames_.back().list) ++frames_.back().next;
    return true;
  }
  bool open(bool list) {
    frames_.push_back({list, 0, {}});
    return true;
  }
  bool close() {
    // The frame goes first: a closed object or list is itself one finished item of whatever
    // encloses it, and value() must count it there.
    frames_.pop_back();
    return value();
  }
  std::string path() const {
    std::string text;
    // For {"copies":[{"a":1},{"a":1e400}]} the frames are an object at "copies", a list whose next
    // is 1 after the first object closed, and an object at "a", which gives "copies[1].a". With no
    // frame open, the number is the whole document and the path falls back to "text".
    for (const Frame& frame : frames_) {
      if (frame.list)
        text.append("[").append(std::to_string(frame.next)).append("]");
      else
        text.append(text.empty() ? "" : ".").append(frame.key);
    }
    return text.empty() ? "text" : text;
  }
};

// One CSV line's fields, quotes undone.
std::vector<std::string> csvFields(const std::string& line) {
  // One field is there from the start, so an empty line gives a single empty field and a line with
  // two unquoted commas gives three.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // The doubled quote has to be tested before the single one, or it would close and reopen the
    // quotes and be lost from the text. The second half of the line a,"b,""c""" comes out as b,"c"
    // with its comma and inner quotes kept.
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

std::optional<double> parsed(const std::string& field) {
  if (field.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(field.c_str(), &end);
  // The whole field must be one finite number: "12x" stops at the x and is refused, as are "nan",
  // "inf" and "1e400", which strtod turns into infinity.
  if (end == field.c_str() || *end != '\0' || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The samples, or why they cannot be trusted whole.
bool readSamples(const std::string& path, std::size_t expected, double loadStart, double length,
                 ComparedSession& session, std::string& why) {
  // Rows are appended to session as they pass, so a false return can leave it holding part of the
  // samples; the caller then gives the session up.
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
  // Columns are found by name, so their order does not matter and further columns are ignored. -1
  // stands for a column the header lacks.
  auto column = [&](const char* name) {
    const auto at = std::find(header.begin(), header.end(), name);
    return at == header.end() ? -1 : static_cast<int>(at - header.begin());
  };
  const int seconds = column("seconds"), celsius = column("temperature_c"), clock = column("arm_mhz");
  // Older sessions have no supply columns: not measured.
  const int watts = column("power_watts"), volts = column("input_volts");
  if (seconds < 0 || celsius < 0 || clock < 0) {
    why = "samples.csv lacks the columns seconds, temperature_c and arm_mhz";
    return false;
  }
  for (std::size_t row = 1; row < lines.complete.size(); ++row) {
    const std::string line = joined({"samples.csv is damaged at its line ", std::to_string(row + 1)});
    const std::vector<std::string> fields = csvFields(lines.complete[row]);
    // The column numbers below come from the header; equal lengths are what keeps them within this
    // row's fields.
    if (fields.size() != header.size()) {
      why = joined({line, ": ", std::to_string(fields.size()), " fields, not ", std::to_string(header.size())});
      return false;
    }
    const auto at = parsed(fields[seconds]);
    if (!at) {
      why = joined({line, ": no seconds"});
      return false;
    }
    // The same bounds as moment() sets on the session's clock: this column is not yet counted from
    // the load.
    if (!(*at >= -kClockSlack && *at <= length + kClockSlack)) {
      why = joined({line, ": ", outside("seconds", *at, length)});
      return false;
    }
    const auto mhz = parsed(fields[clock]);
    // The range is tested before the cast to int further down, because casting a double that an
    // int cannot hold is undefined.
    if (mhz && !(*mhz >= 0 && *mhz <= kHighestMHz)) {
      why = joined({line, ": arm_mhz ", fields[clock], " is no clock"});
      return false;
    }
    // An empty cell is a reading not taken; anything else must be one.
    auto figure = [&](int cell, const Reading& kind, std::optional<double>& value) {
      // The column's number is tested first, so that a -1 is never used as an index.
      if (cell < 0 || fields[cell].empty()) return true;
      value = parsed(fields[cell]);
      if (value && kind.sound(*value)) return true;
      why = joined({line, ": ", header[cell], " ", fields[cell], " is ", kind.noun});
      return false;
    };
    // From here on the sample is counted from the load's start: with the load at 30 seconds, a row
    // at 45 becomes 15 and a row at 12 becomes -18, in the time before the load. An arm_mhz
    // without a number is kept as 0.
    ComparedSample sample{*at - loadStart, parsed(fields[celsius]), mhz ? static_cast<int>(*mhz) : 0, {}, {}};
    if (!figure(watts, kWatts, sample.watts) || !figure(volts, kVolts, sample.inputVolts)) return false;
    session.samples.push_back(sample);
  }
  // Tested last, once each complete row has passed. A summary without a count arrives here as 0,
  // which only a samples.csv with nothing but its header can match.
  if (lines.cutShort || session.samples.size() != expected) {
    why = joined({"samples.csv is cut short: ", std::to_string(session.samples.size()), " of the ",
                  std::to_string(expected), " samples the summary counts"});
    return false;
  }
  return true;
}

// Gathers the copies into stages, in the order in which the copies first name them. Each stage's
// median is taken over the passes of all its copies together, not over the copies' medians: copies
// with passes 10, 12 and 20, 22, 24 pool to a median of 20.
std::vector<ComparedStage> stagesOf(const json& summary) {
  std::vector<ComparedStage> stages;
  std::map<std::string, std::vector<double>> speeds;
  eachObject(listOf(summary, "", f::top::copies), f::top::copies, [&](const json& copy, const std::string& where) {
    // A mix's loads each apart, and apart from the same load run on its own: a copy beside
    // the others is not one alone. An older summary gives no load: its stage is it.
    const std::string stage =
        CopyVerdict::speedGroup(textOf(copy, where, f::copy::stage), textOf(copy, where, f::copy::load));
    auto at = std::find_if(stages.begin(), stages.end(), [&](const ComparedStage& s) { return s.stage == stage; });
    // The insertion may move the whole vector, so at is taken anew from insert's return value
    // instead of being kept from the search.
    if (at == stages.end()) at = stages.insert(stages.end(), ComparedStage{stage, "", {}, {}});
    const std::string speed = joined({where, ".", f::copy::speed});
    const std::string unit = textOf(objectOf(copy, where, f::copy::speed), speed, f::speed::unit);
    // The first copy that names a unit settles it for the stage; later copies do not change it.
    if (at->unit.empty()) at->unit = unit;
    const std::string passes = joined({where, ".", f::copy::passList});
    eachObject(listOf(copy, where, f::copy::passList), passes, [&](const json& pass, const std::string& item) {
      // A pass without a speed is left out of the median, not counted as 0, which would pull it
      // down.
      if (const auto speed = number(pass, item, f::pass::speed)) speeds[stage].push_back(*speed);
    });
  });
  const std::string cooling = f::top::cooling;
  // This object is keyed by stage, and is looked up below with the same name that speedGroup made
  // for the copies; a stage it does not list has no held figure.
  const json& held = objectOf(objectOf(summary, "", f::top::cooling), cooling, f::cooling::speedHeld);
  const std::string where = joined({cooling, ".", f::cooling::speedHeld});
  for (ComparedStage& stage : stages) {
    stage.medianSpeed = median(speeds[stage.stage]);
    stage.held = number(held, where, stage.stage.c_str());
  }
  return stages;
}

// Why the folder's summary.json cannot be read, in the system's words where it has them.
std::string unreadable(const std::string& folder) {
  std::error_code error;
  const auto kind = std::filesystem::status(folder, error).type();
  // Asked before error, because status may set an error for a missing path too, and the plain
  // words should win over the system's.
  if (kind == std::filesystem::file_type::not_found) return "no such folder";
  if (error) return error.message();
  if (kind != std::filesystem::file_type::directory) return "not a folder";
  const auto summary = std::filesystem::status(joined({folder, "/", kSummaryFile}), error).type();
  if (summary == std::filesystem::file_type::not_found) return "no summary.json";
  if (error) return joined({kSummaryFile, ": ", error.message()});
  // Asking for a file's status does not need the right to read its contents, so a regular file can
  // still be one that could not be read.
  return summary == std::filesystem::file_type::regular ? joined({kSummaryFile, " cannot be read"})
                                                        : joined({kSummaryFile, " is not a file"});
}

// The folder's last name, for a session without a label.
std::string folderName(const std::string& folder) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(folder, error);
  if (error) path = folder;
  path = path.lexically_normal();
  // A path that ends in a slash has an empty last name, so the parent's is taken: "runs/a/" gives
  // "a". A "." has already become the full path of the current folder by then, and gives that
  // folder's name.
  return path.has_filename() ? path.filename().string() : path.parent_path().filename().string();
}

// The scale turns shares into percentages: 0.97 with "%.0f%%" and 100 becomes "97%".
std::string orNone(const std::optional<double>& value, const char* format, double scale = 1) {
  if (!value) return "-";
  char text[32];
  std::snprintf(text, sizeof text, format, *value * scale);
  return text;
}

std::string timeOrNone(const std::optional<double>& value) { return value ? plot::clockText(*value) : "-"; }

std::string speedText(double value) {
  char text[32];
  // Three significant digits below 100, whole numbers from there on: 12.34 shows as 12.3 and
  // 1234.6 as 1235, which "%.3g" would write as 1.23e+03.
  std::snprintf(text, sizeof text, value >= 100 ? "%.0f" : "%.3g", value);
  return text;
}

}  // namespace

namespace {

std::optional<ComparedSession> readSession(const std::string& folder, std::string& why) {
  const auto text = readFrom(joined({folder, "/", kSummaryFile}));
  if (!text) {
    why = unreadable(folder);
    return std::nullopt;
  }
  // With exceptions turned off, text that does not parse comes back as a discarded value. Only
  // then is it walked a second time, by FieldOfOverflow, to see whether a single number was to
  // blame.
  const json summary = json::parse(*text, nullptr, false);
  if (summary.is_discarded()) {
    FieldOfOverflow overflow;
    json::sax_parse(*text, &overflow);
    if (overflow.why) throw Damaged(*overflow.why);
  }
  // The order matters: value() throws on anything but an object, so is_object has to be settled
  // first. A missing format reads as null, which equals no name and is refused as well.
  if (summary.is_discarded() || !summary.is_object() || summary.value(f::top::format, json()) != f::kFormatName) {
    why = "summary.json is not a boardsuite summary";
    return std::nullopt;
  }
  const auto version = number(summary, "", f::top::formatVersion);
  if (!version || *version != f::kFormatVersion) {
    why = joined({"summary.json has ", f::top::formatVersion, " ", version ? speedText(*version) : std::string("none"),
                  ", which this boardsuite does not know (it reads ", std::to_string(f::kFormatVersion), ")"});
    return std::nullopt;
  }
  const auto length = number(summary, "", f::top::seconds);
  if (length && !(*length >= 0 && *length <= kLongestSession))
    throw Damaged(joined({"summary.json's ", f::top::seconds, " ", figureText(*length), " is no session's length"}));
  // Without a length the moments cannot be held to the session, so they are held to the longest
  // one accepted.
  const double seconds = length.value_or(kLongestSession);
  const auto expected = number(summary, "", f::top::samples);
  if (expected && !(*expected >= 0 && *expected <= kMostSamples && *expected == std::floor(*expected)))
    throw Damaged(joined({"summary.json's ", f::top::samples, " ", figureText(*expected), " is no count of samples"}));

  ComparedSession session;
  session.folder = folder;
  session.label = textOf(summary, "", f::top::label);
  if (session.label.empty()) session.label = folderName(folder);
  session.board = textOf(objectOf(summary, "", f::top::board), f::top::board, f::board::model);
  session.machine = textOf(objectOf(summary, "", f::top::board), f::top::board, f::board::machine);
  session.deviceTree = flag(objectOf(summary, "", f::top::board), f::top::board, f::board::deviceTree);
  session.command = textOf(summary, "", f::top::command);
  session.verdict = textOf(summary, "", f::top::verdict);
  session.throttlingAvailable =
      flag(objectOf(summary, "", f::top::throttling), f::top::throttling, f::throttling::available);
  const json& cooling = objectOf(summary, "", f::top::cooling);
  const std::string figures = f::top::cooling;
  session.idleC = number(cooling, figures, f::cooling::idleC);
  session.peakC = number(cooling, figures, f::cooling::peakC);
  session.peakAtSeconds = moment(cooling, figures, f::cooling::peakAtSeconds, seconds, Clock::fromLoad);
  session.peakFlat = flag(cooling, figures, f::cooling::peakFlat);
  session.steadyC = number(cooling, figures, f::cooling::steadyC);
  session.firstThrottleSeconds = moment(cooling, figures, f::cooling::firstThrottleSeconds, seconds, Clock::fromLoad);
  session.fullClockShare = number(cooling, figures, f::cooling::fullClockShare);
  session.cooldownSeconds = moment(cooling, figures, f::cooling::cooldownSeconds, seconds);
  session.stages = stagesOf(summary);
  // An older summary has no power object: not measured.
  const json& power = objectOf(summary, "", f::top::power);
  session.wattsPeak = reading(power, f::top::power, f::power::wattsPeak, kWatts);
  session.powerSource = textOf(power, f::top::power, f::power::source);
  session.inputVoltsIdle = reading(power, f::top::power, f::power::inputVoltsIdle, kVolts);
  session.inputVoltsMin = reading(power, f::top::power, f::power::inputVoltsMin, kVolts);
  // Stays on the front-end's clock, unlike the peak and the first throttling, which are counted
  // from the load. The table subtracts loadStart before showing it; the CSV gives it unshifted,
  // under a heading that says so.
  session.inputVoltsMinAt = moment(power, f::top::power, f::power::inputVoltsMinAtSeconds, seconds, Clock::frontEnd);
  session.minInputVolts = reading(power, f::top::power, f::power::minInputVolts, kVolts);
  session.inputVoltsSag = number(power, f::top::power, f::power::inputVoltsSag);
  // A summary from before the sag was written: the same difference.
  if (!session.inputVoltsSag && session.inputVoltsIdle && session.inputVoltsMin)
    session.inputVoltsSag = *session.inputVoltsIdle - *session.inputVoltsMin;
  // No 5 V supply sags (or rises under load) by more than its whole voltage.
  if (session.inputVoltsSag && !(std::fabs(*session.inputVoltsSag) <= kMostSag))
    throw Damaged(joined({"summary.json's power.", f::power::inputVoltsSag, " ", figureText(*session.inputVoltsSag),
                          " is no supply's sag"}));
  // A span of time and not a moment, but the same bounds fit it: not below 0, and no longer than
  // the session and its slack.
  session.secondsBelowLimit = moment(power, f::top::power, f::power::secondsBelowMinInputVolts, seconds, Clock::frontEnd);
  moment(power, f::top::power, f::power::belowMinInputVoltsFromSeconds, seconds, Clock::frontEnd);
  checkPower(power, seconds);
  readKernel(summary, seconds, session);
  session.card = readCard(summary);
  // A card check's figures are its card columns: its steps' median would run the fill's
  // write and read into one speed.
  if (session.card)
    session.stages.erase(std::remove_if(session.stages.begin(), session.stages.end(),
                                        [](const ComparedStage& stage) { return stage.stage == "card"; }),
                         session.stages.end());
  const json& reasons = listOf(summary, "", f::top::verdictReasons);
  if (!reasons.empty() && reasons[0].is_string()) session.firstReason = reasons[0].get<std::string>();

  // Aligned at the load's start: where the summary says, else the copies' earliest start.
  const json& phases = objectOf(summary, "", f::top::phases);
  const std::string load = joined({f::top::phases, ".", f::phases::load});
  const auto given = moment(objectOf(phases, f::top::phases, f::phases::load), load, f::span::fromSeconds, seconds);
  // A missing cool-down phase and an empty one count alike; the table then says "none".
  session.cooldownPhase = !objectOf(phases, f::top::phases, f::phases::cooldown).empty();
  std::optional<double> loadStart = given;
  if (!given) {
    eachObject(listOf(summary, "", f::top::copies), f::top::copies, [&](const json& copy, const std::string& where) {
      if (const auto at = moment(copy, where, f::copy::startedAtSeconds, seconds))
        loadStart = std::min(loadStart.value_or(*at), *at);
    });
  }
  // With neither a load phase nor any copy's start, the session's own start stands in, and the
  // samples keep the times they have in the file.
  session.loadStart = loadStart.value_or(0);
  // Comes last because the samples are shifted by the load's start as they are read.
  if (!readSamples(joined({folder, "/", kSamplesFile}), static_cast<std::size_t>(expected.value_or(0)),
                   loadStart.value_or(0), seconds, session, why))
    return std::nullopt;
  return session;
}

}  // namespace

std::optional<ComparedSession> loadSession(const std::string& folder, std::string& why) {
  try {
    return readSession(folder, why);
  } catch (const Damaged& damage) {
    why = damage.what();
  } catch (const std::exception& error) {
    why = joined({"cannot be read (", error.what(), ")"});
  }
  return std::nullopt;
}

LoadedSessions loadSessions(const std::vector<std::string>& folders) {
  LoadedSessions loaded;
  std::vector<std::pair<std::string, std::string>> seen;  // each folder's identity and name
  for (const std::string& folder : folders) {
    const std::string shown = validUtf8(folder);
    std::error_code error;
    // Resolves links and dots, so that one folder reached by two spellings has one identity.
    const std::string identity = std::filesystem::weakly_canonical(folder, error).string();
    // When the path could not be resolved there is no identity to compare, so the folder is never
    // taken for a repeat, and it is not remembered below either.
    const auto same = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return !error && s.first == identity; });
    if (same != seen.end()) {
      loaded.leftOut.push_back(joined({shown, ": the same folder as ", same->second}));
      continue;
    }
    // Remembered before it is loaded: a folder that fails and is named again is reported as a
    // repeat and not read a second time.
    if (!error) seen.emplace_back(identity, shown);
    std::string why;
    if (auto session = loadSession(folder, why)) {
      loaded.sessions.push_back(std::move(*session));
      continue;
    }
    loaded.leftOut.push_back(joined({shown, ": ", why}));
  }
  return loaded;
}

std::string compareTable(const std::vector<ComparedSession>& sessions) {
  // The words each row shows, escaped, and each column's width in the terminal's columns.
  std::vector<std::vector<std::string>> words = {{"Session", "Board", "Command", "Verdict"}};
  for (const ComparedSession& s : sessions)
    words.push_back({consoleText(s.label), consoleText(s.board), consoleText(s.command), consoleText(s.verdict)});
  // Measured with displayWidth and filled out by padded, because printf's own widths count bytes,
  // and labels with accents or wide characters would push the columns apart. The figures are plain
  // ASCII and can use "%6s".
  std::vector<int> widths(4, 0);
  for (const auto& row : words)
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], displayWidth(row[i]));
  auto leading = [&](const std::vector<std::string>& row) {
    std::string text;
    for (std::size_t i = 0; i < row.size(); ++i) text.append(" ").append(padded(row[i], widths[i])).append(" ");
    return text;
  };
  // The kernel's classes before the speeds, as wide as the widest.
  int kernelWidth = displayWidth("Kernel");
  for (const ComparedSession& s : sessions) kernelWidth = std::max(kernelWidth, displayWidth(kernelWords(s, false)));
  std::string text = leading(words[0]);
  // The widths here and in the rows' format below must stay the same, column for column, or the
  // headings drift away from their figures.
  appendf(text, "%6s  %6s  %7s  %6s  %8s  %6s  %9s  %-11s  %6s  %6s  %6s  %7s  %7s  %6s  %s  %s\n", "Idle C", "Peak C",
          "Peak at", "Steady", "Throttle", "Full", "Cool-down", "Peak W", "Rest V", "Low V", "Sag V", "Low at",
          "Limit V", "Below", padded("Kernel", kernelWidth).c_str(), (cardHeading(sessions) + "Median speed (held)").c_str());
  for (std::size_t row = 0; row < sessions.size(); ++row) {
    const ComparedSession& s = sessions[row];
    const std::string throttle = !s.throttlingAvailable ? "-"
                                 : s.firstThrottleSeconds ? plot::clockText(*s.firstThrottleSeconds)
                                                          : "never";
    // The cool-down ends by nearness to the idle temperature, so without idleC it cannot be told
    // whether it ended. That is asked before "not yet", which would claim that it did not.
    const std::string cooldown = !s.cooldownPhase ? "none" : !s.idleC ? "-"
                                 : s.cooldownSeconds ? plot::clockText(*s.cooldownSeconds)
                                                     : "not yet";
    std::string speeds;
    for (const ComparedStage& stage : s.stages) {
      if (!speeds.empty()) speeds += ", ";
      speeds.append(consoleText(stage.stage)).append(" ");
      speeds.append(stage.medianSpeed ? speedText(*stage.medianSpeed) : "-");
      speeds.append(" ").append(consoleText(stage.unit));
      if (stage.held) speeds.append(" (").append(orNone(stage.held, "%.0f%%", 100)).append(")");
    }
    // The power's source beside its figure: the board's and the processor's are not one.
    const std::string watts = s.wattsPeak ? orNone(s.wattsPeak, "%.1f") + " " + powerSourceWord(s.powerSource) : "-";
    // The time below is the limit's: none asked, none measured.
    const std::string below = !s.minInputVolts ? "-" : timeOrNone(s.secondsBelowLimit);
    // Every moment on the load's clock: the sampler's lowest is told from the session's.
    const std::string lowAt = s.inputVoltsMinAt ? plot::clockText(*s.inputVoltsMinAt - s.loadStart) : "-";
    const std::string peakAt = s.peakFlat && !s.peakAtSeconds ? "flat" : timeOrNone(s.peakAtSeconds);
    text += leading(words[row + 1]);
    appendf(text, "%6s  %6s  %7s  %6s  %8s  %6s  %9s  %-11s  %6s  %6s  %6s  %7s  %7s  %6s  %s  %s\n",
            orNone(s.idleC, "%.1f").c_str(), orNone(s.peakC, "%.1f").c_str(), peakAt.c_str(),
            orNone(s.steadyC, "%.1f").c_str(), throttle.c_str(), orNone(s.fullClockShare, "%.0f%%", 100).c_str(),
            cooldown.c_str(), consoleText(watts).c_str(), orNone(s.inputVoltsIdle, "%.2f").c_str(),
            orNone(s.inputVoltsMin, "%.2f").c_str(), orNone(s.inputVoltsSag, "%.2f").c_str(),
            lowAt.c_str(), orNone(s.minInputVolts, "%.2f").c_str(), below.c_str(),
            padded(kernelWords(s, false), kernelWidth).c_str(), (cardCells(sessions, s) + speeds).c_str());
  }
  // Decides only which legend is printed. The limit is half a second short of an hour because
  // 3599.6, to the whole second, is already an hour; the absolute value covers moments before the
  // load.
  const bool hours = std::any_of(sessions.begin(), sessions.end(), [](const ComparedSession& s) {
    for (const auto& at : {s.peakAtSeconds, s.firstThrottleSeconds, s.cooldownSeconds,
                           s.inputVoltsMinAt ? std::optional<double>(*s.inputVoltsMinAt - s.loadStart) : std::nullopt})
      if (at && std::fabs(*at) >= 3600 - 0.5) return true;
    return false;
  });
  text += hours ? " Times in min:s, h:min:s from an hour on, from the load's start." : " Times in min:s from the load's start.";
  text += " -: not measured. Full: share of the load at the full clock.\n"
          " Cool-down: until within 5 C of idle (not yet: not by the end; none: no cool-down phase).\n"
          " Peak W: the power at its peak under load, of the whole board from the power-management chip's rails\n"
          " (rails) or of the processor alone from RAPL's package counter (RAPL).\n"
          " Peak at flat: the load's temperature was never above the warmest reading at rest.\n"
          " Rest V, Low V: the input volts at rest and lowest under load; Sag V: rest minus lowest; Low at: the\n"
          " lowest's moment; Below: the load's time below Limit V, the --min-input-volts asked.\n"
          " Kernel: the kernel's log lines of each class (not read: it could not be; -: a session from before).\n"
          " Held: the last minute's median speed against the first minute's, where every pass is the same work.\n";
  return text + cardNote(sessions);
}

std::string compareCsv(const std::vector<ComparedSession>& sessions) {
  // The stages of all sessions together, each once, in the order first met. They set the last
  // columns of the CSV, so every row has to fill the same ones whether or not its session ran that
  // stage.
  std::vector<std::string> stages;
  for (const ComparedSession& s : sessions)
    for (const ComparedStage& stage : s.stages)
      if (std::find(stages.begin(), stages.end(), stage.stage) == stages.end()) stages.push_back(stage.stage);
  std::string text =
      "label,folder,board_model,command,verdict,idle_c,peak_c,peak_at_seconds,steady_c,first_throttle_seconds,"
      "full_clock_share,cooldown_seconds,watts_peak,power_source,input_volts_min,input_volts_idle,input_volts_sag,"
      "input_volts_min_at_session_seconds,min_input_volts,seconds_below_min_input_volts,kernel_classes";
  text += cardCsvHeading(sessions);
  for (const std::string& stage : stages)
    for (const char* figure : {"_median_speed", "_unit", "_speed_held"}) text += joined({",", csvCell(stage + figure)});
  text += "\n";
  auto value = [](const std::optional<double>& v, const char* format) {
    // An absent figure is an empty cell here, not the table's "-", so that the numeric columns
    // hold nothing but numbers.
    if (!v) return std::string();
    char out[32];
    std::snprintf(out, sizeof out, format, *v);
    return std::string(out);
  };
  for (const ComparedSession& s : sessions) {
    text += joined({csvCell(s.label), ",", csvCell(s.folder), ",", csvCell(s.board), ",", csvCell(s.command), ",",
                    csvCell(s.verdict)});
    // The order of these figures, and of those in the second list, is that of the heading above.
    // Nothing ties the two together but their places, so a column added to one has to be added at
    // the same place in the other.
    for (const auto& [figure, format] : {std::pair{s.idleC, "%.1f"}, {s.peakC, "%.1f"}, {s.peakAtSeconds, "%.1f"},
                                         {s.steadyC, "%.1f"}, {s.firstThrottleSeconds, "%.1f"},
                                         {s.fullClockShare, "%.4f"}, {s.cooldownSeconds, "%.1f"},
                                         {s.wattsPeak, "%.2f"}})
      text += joined({",", value(figure, format)});
    // Beside the power, what it is of: the board's rails or the processor's package.
    text += joined({",", s.wattsPeak ? csvCell(s.powerSource) : std::string()});
    for (const auto& [figure, format] :
         {std::pair{s.inputVoltsMin, "%.3f"}, {s.inputVoltsIdle, "%.3f"}, {s.inputVoltsSag, "%.3f"},
          {s.inputVoltsMinAt, "%.1f"}, {s.minInputVolts, "%.2f"}, {s.secondsBelowLimit, "%.1f"}})
      text += joined({",", value(figure, format)});
    text += joined({",", csvCell(kernelWords(s, true)), cardCsvCells(sessions, s)});
    for (const std::string& name : stages) {
      const auto stage =
          std::find_if(s.stages.begin(), s.stages.end(), [&](const ComparedStage& c) { return c.stage == name; });
      if (stage == s.stages.end()) {
        // Three empty cells for the stage's median, unit and held share, so that the stages after
        // it stay under their own headings.
        text += ",,,";
        continue;
      }
      text += joined({",", value(stage->medianSpeed, "%.2f"), ",", csvCell(stage->unit), ",", value(stage->held, "%.4f")});
    }
    text += "\n";
  }
  return text;
}

int runCompare(const std::vector<std::string>& folders, const std::string& out) {
  const LoadedSessions loaded = loadSessions(folders);
  for (const std::string& why : loaded.leftOut)
    std::fprintf(stderr, "boardsuite: left out %s\n", consoleText(why).c_str());
  // Sessions left out do not change the exit status as long as one remains; with none, nothing is
  // created or written.
  if (loaded.sessions.empty()) {
    std::fprintf(stderr, "boardsuite: no session left to compare\n");
    return kNotMade;
  }
  // A comparison that could not be kept is not shown either.
  std::error_code error;
  std::filesystem::create_directories(out, error);
  // create_directories need not report an error when the name exists as something other than a
  // folder, so that case is asked for and given an error of its own.
  if (!error && !std::filesystem::is_directory(out, error)) error = std::make_error_code(std::errc::not_a_directory);
  if (error) {
    std::fprintf(stderr, "boardsuite: cannot use the folder %s: %s\n", consoleText(out).c_str(), error.message().c_str());
    return kNotMade;
  }
  std::fputs(compareTable(loaded.sessions).c_str(), stdout);
  bool written = writeWhole(out, kCompareCsvFile, compareCsv(loaded.sessions));
  // The write stands before "&& written", so that the picture is still attempted when the CSV
  // failed, and one failure is enough to make the result false.
  written = writeWhole(out, kCompareSvgFile, compareSvg(loaded.sessions)) && written;
  if (written) {
    const std::string shown = consoleText(out);
    std::printf(" Comparison: %s/%s, %s/%s\n", shown.c_str(), kCompareSvgFile, shown.c_str(), kCompareCsvFile);
  }
  std::fflush(stdout);
  // 3 means that the table was shown but at least one of the two files was not written.
  return written ? kSound : 3;
}

}  // namespace boardsuite
