/*
 * Builds one interval's reading of input volts, board watts, core volts and fan speeds from up to
 * three questions to the firmware tool, the package power counter and the fans. Each question has
 * a flag that read() checks first: a refusal or an unreadable answer clears that flag, a timeout
 * clears all three, so a failing tool costs at most one wait. The source of the board's power,
 * once set, decides whether the package counter is read. Only the notes are locked, so they can be
 * taken from another thread while a reading is under way.
 */
#include "session/power_readers.h"

#include "pmic_answers.h"
#include "shell_command.h"
#include "sysfs_files.h"

#include <cstdio>
#include <utility>

namespace boardsuite {

// The fan names are taken once from fans_, which must therefore stay declared before fanNames_ in
// the class.
PowerReaders::PowerReaders(std::string tool, double timeLimit, const std::string& sysfs)
    : tool_(std::move(tool)), timeLimit_(timeLimit), fans_(sysfs), package_(sysfs), fanNames_(fans_.names()) {}

void PowerReaders::toolFellSilent() {
  if (silent_) return;
  silent_ = true;
  rails_ = input_ = core_ = false;
  // Fills only an empty problem, so the wording ask() sets just before calling this, which names
  // the question, is kept.
  if (inputProblem_.empty()) inputProblem_ = "the firmware tool " + tool_ + " gave no answer";
}

PowerReaders::Asked PowerReaders::ask(const char* query, const StopPipe& stop) {
  // Asked at every interval: the tool itself, without a shell's start before it.
  std::vector<std::string> argv = {tool_};
  // Splits at single spaces: "pmic_read_adc EXT5V_V" becomes two arguments after the tool's name.
  for (std::string_view words = query; !words.empty();) {
    const auto space = words.find(' ');
    argv.emplace_back(words.substr(0, space));
    // After the last word the whole rest is removed; npos + 1 would wrap to 0, remove nothing and
    // loop forever.
    words.remove_prefix(space == std::string_view::npos ? words.size() : space + 1);
  }
  const shell::Answer answer = shell::captureProgram(argv, timeLimit_);
  cpuSeconds += answer.cpuSeconds;
  Asked asked;
  asked.answered = answer.answered;
  asked.text = answer.output;
  if (!answer.answered) {
    // A wait ended by the stop is no silence of the tool's.
    if (stop.stopped()) return asked;
    inputProblem_ = "the firmware tool " + tool_ + " gave no " + query + " answer";
    toolFellSilent();
    char words[160];
    std::snprintf(words, sizeof words, "the firmware tool gave no %s answer within %g seconds", query, timeLimit_);
    note(std::string(" Not measured: input volts, core volts") + (package_.available() ? "" : ", the board's power") +
         " (" + words + ")");
    return asked;
  }
  if (answer.status != 0) {
    asked.refused = true;
    asked.text = toolWords(shell::firstLine(answer.output, 200), answer.status);
  }
  return asked;
}

std::string PowerReaders::toolWords(const std::string& said, int status) const {
  std::string words = "the firmware tool " + tool_ + (said.empty() ? " said nothing" : " said \"" + said + "\"");
  if (status != 0) words += " (status " + std::to_string(status) + ")";
  return words;
}

// The console names what is missing and the question, not the tool's words: those are
// the verdict's to say once where a gate needs them.
void PowerReaders::giveUp(bool& asking, const std::string& what, const std::string& query) {
  // asking is a reference to rails_, input_ or core_, so clearing it here keeps later intervals
  // from asking again.
  asking = false;
  note(" Not measured: " + what + " (the firmware tool answers no " + query + ")");
}

void PowerReaders::note(const std::string& line) {
  const std::lock_guard<std::mutex> hold(notesLock_);
  notes_.push_back(line);
}

std::vector<std::string> PowerReaders::takeNotes() {
  const std::lock_guard<std::mutex> hold(notesLock_);
  // Hands the notes over and leaves an empty list under one lock, so no note is lost or given
  // twice.
  return std::exchange(notes_, {});
}

bool PowerReaders::read(double at, const StopPipe& stop, PowerReading& reading) {
  reading = PowerReading{};
  reading.at = at;
  const auto why = [&](const Asked& asked) {
    return asked.refused ? asked.text : toolWords(shell::firstLine(asked.text, 200), 0) + ", outside the answer's layout";
  };
  if (rails_) {
    const Asked asked = ask(sensors::kRailsQuery, stop);
    // No answer while the tool is not marked silent means the stop ended the wait; after a real
    // timeout the reading goes on with the package and the fans.
    if (!asked.answered && !silent_) return false;
    const auto rails = asked.answered && !asked.refused ? sensors::parsePmicRails(asked.text) : std::nullopt;
    if (rails) {
      reading.inputVolts = rails->inputVolts;
      reading.boardWatts = rails->boardWatts;
      reading.coreVolts = rails->coreVolts;
      if (rails->boardWatts) source_ = sensors::kRailsPowerSource;
      // One answer holds every rail and the input; a board that leaves the input out is
      // asked for it by name.
      if (!rails->inputVolts && !input_) input_ = true;
    } else if (asked.answered) {
      inputProblem_ = why(asked);
      // The package counter steps in only if the rails never gave watts, so one session does not
      // mix two power sources.
      const bool package = source_.empty() && package_.available();
      giveUp(rails_, package ? "input volts" : "input volts, the board's power", sensors::kRailsQuery);
      if (package) {
        source_ = sensors::PackagePower::kName;
        note(std::string(" The board's power: ") + sensors::PackagePower::kName);
      }
    }
  }
  // May have been switched on just above, so the input is asked for within the same interval.
  if (input_ && !reading.inputVolts) {
    const Asked asked = ask(sensors::kInputVoltsQuery, stop);
    if (!asked.answered && !silent_) return false;
    const auto volts = asked.answered && !asked.refused ? sensors::parsePmicVolts(asked.text, "EXT5V_V") : std::nullopt;
    reading.inputVolts = volts;
    if (!volts && asked.answered) {
      inputProblem_ = why(asked);
      giveUp(input_, "input volts", sensors::kInputVoltsQuery);
    }
  }
  // A question a second costs about as much as the rest of the sampler: the core's rail
  // in the rails' answer spares it.
  if (core_ && !reading.coreVolts) {
    const Asked asked = ask(sensors::kCoreVoltsQuery, stop);
    if (!asked.answered && !silent_) return false;
    reading.coreVolts = asked.answered && !asked.refused ? sensors::parseCoreVolts(asked.text) : std::nullopt;
    if (!reading.coreVolts && asked.answered) giveUp(core_, "core volts", sensors::kCoreVoltsQuery);
  }
  if (source_ == sensors::PackagePower::kName || (silent_ && source_.empty() && package_.available())) {
    source_ = sensors::PackagePower::kName;
    if (const auto watts = package_.read(at)) reading.boardWatts = watts->value;
  }
  const std::vector<sensors::Reading> speeds = fans_.read();
  // One entry per known fan, in the order of the names, empty where it gave no speed: with fans A
  // and B and only B read at 1200, the list is {none, 1200}.
  for (const std::string& name : fanNames_) {
    std::optional<double> rpm;
    for (const sensors::Reading& speed : speeds)
      if (speed.name == name) rpm = speed.value;
    reading.fanRpm.push_back(rpm);
  }
  return true;
}

}  // namespace boardsuite
