#include "session/power_readers.h"

#include "programs/result_text.h"

#include "firmware_tool.h"

#include "pmic_answers.h"
#include "shell_command.h"
#include "sysfs_files.h"

#include <chrono>
#include <cstdio>
#include <utility>

namespace boardsuite {

namespace {

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

}  // namespace

PowerReaders::PowerReaders(std::string tool, double timeLimit, const std::string& sysfs)
    : tool_(std::move(tool)),
      timeLimit_(timeLimit),
      fans_(sysfs),
      package_(sysfs),
      fanNames_(fans_.names()),
      standin_(tool_ == firmware::standinPath()),
      rails_{sensors::kRailsQuery, true},
      input_{sensors::kInputVoltsQuery, false},
      core_{sensors::kCoreVoltsQuery, true} {}

PowerReaders::Asked PowerReaders::ask(const Question& question, const StopPipe& stop) {
  // Asked at every interval: the tool itself, without a shell's start before it.
  std::vector<std::string> argv = {tool_};
  for (std::string_view words = question.query; !words.empty();) {
    const auto space = words.find(' ');
    argv.emplace_back(words.substr(0, space));
    words.remove_prefix(space == std::string_view::npos ? words.size() : space + 1);
  }
  const auto began = std::chrono::steady_clock::now();
  const shell::Answer answer = shell::captureProgram(argv, timeLimit_);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  cpuSeconds += answer.cpuSeconds;
  Asked asked;
  // A wait ended by the stop is no silence of the tool's.
  asked.stopped = !answer.answered && stop.stopped();
  asked.answered = answer.answered;
  asked.text = answer.output;
  if (answer.answered && answer.status != 0) {
    asked.refused = true;
    asked.text = toolWords(shell::firstLine(answer.output, 200), answer.status);
  }
  asked.seconds = took;
  return asked;
}

// The slow question, by name, once it gave a reading (one refused is asked no more): the
// other readings keep their own times.
void PowerReaders::sound(Question& question, const Asked& asked, double interval) {
  question.sound = true;
  if (asked.seconds <= interval || slowSaid_) return;
  slowSaid_ = true;
  char words[200];
  std::snprintf(words, sizeof words,
                " The firmware tool took %.1f seconds to answer %s: the supply and power are read less often "
                "than every interval",
                asked.seconds, question.query);
  note(words);
}

std::string PowerReaders::toolWords(const std::string& said, int status) const {
  std::string words = "the firmware tool " + tool_ + (said.empty() ? " said nothing" : " said " + saidQuoted(said));
  if (status != 0) words += " (status " + std::to_string(status) + ")";
  return words;
}

std::string PowerReaders::why(const Asked& asked) const {
  if (!asked.answered) {
    char words[200];
    std::snprintf(words, sizeof words, " gave no answer within %g seconds", timeLimit_);
    return "the firmware tool " + tool_ + words;
  }
  if (asked.refused) return asked.text;
  // The line not understood, not the first: that one may well be sound.
  return toolWords(std::string(sensors::unreadLine(asked.text).substr(0, 200)), 0) + ", outside the answer's layout";
}

void PowerReaders::fallSilent(const char* query) {
  if (silent_) return;
  std::vector<std::string> lost;
  if (rails_.asked || input_.asked) lost.emplace_back("input volts");
  if (core_.asked) lost.emplace_back("core volts");
  if (rails_.asked && !(source_.empty() && package_.available())) lost.emplace_back("the board's power");
  silent_ = true;
  rails_.asked = input_.asked = core_.asked = false;
  if (query == nullptr) {
    // get_throttled's silence: said on standard error with it.
    if (inputProblem_.empty()) inputProblem_ = "the firmware tool " + tool_ + " gave no answer";
    return;
  }
  inputProblem_ = "the firmware tool " + tool_ + " gave no " + query + " answer";
  char words[160];
  std::snprintf(words, sizeof words, "the firmware tool gave no %s answer within %g seconds", query, timeLimit_);
  if (!lost.empty()) note(" Not measured: " + joined(lost) + " (" + words + ")");
}

// The console names what is missing and the question, not the tool's words: those are
// the verdict's to say once where a gate needs them.
void PowerReaders::missed(Question& question, const Asked& asked, const std::string& what, double at) {
  if (&question != &core_) inputProblem_ = why(asked);
  if (question.sound) {
    if (!question.missSaid)
      note(" Not measured at " + minutesText(at) + ": " + what + " (no sound " + question.query +
           " answer); asked again at each interval");
    question.missSaid = true;
    return;
  }
  if (!asked.answered) {
    fallSilent(question.query);
    return;
  }
  question.asked = false;
  note(" Not measured: " + what + " (" + refusedWhy(question) + ")");
}

// On a PC the suite's stand-in answers for the firmware tool: what is missing there is the
// machine's chip, and the package's power is RAPL's to give.
std::string PowerReaders::refusedWhy(const Question& question) const {
  std::string words = standin_ ? std::string(&question == &core_ ? "no core voltage reading on this machine"
                                                                  : "no power-management chip")
                               : std::string("the firmware tool answers no ") + question.query;
  const std::string rapl = package_.whyNot();
  // A board without RAPL needs no word on it; one whose counter is root's does.
  if (&question == &rails_ && source_.empty() && !rapl.empty() && (standin_ || package_.refused()))
    words += "; " + rapl;
  return words;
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

bool PowerReaders::read(double at, double interval, const StopPipe& stop, PowerReading& reading) {
  reading = PowerReading{};
  reading.at = at;
  if (toldSilent_) fallSilent(nullptr);
  if (rails_.asked) {
    const Asked asked = ask(rails_, stop);
    if (asked.stopped) return false;
    const auto rails = asked.answered && !asked.refused ? sensors::parsePmicRails(asked.text) : std::nullopt;
    if (rails) {
      sound(rails_, asked, interval);
      reading.inputVolts = rails->inputVolts;
      reading.boardWatts = rails->boardWatts;
      reading.coreVolts = rails->coreVolts;
      if (rails->boardWatts) source_ = sensors::kRailsPowerSource;
      railsInput_ = railsInput_ || rails->inputVolts.has_value();
      railsCore_ = railsCore_ || rails->coreVolts.has_value();
      // One answer holds every rail and the input; a board that leaves the input out is
      // asked for it by name: asked on while it answers, never again once refused.
      if (!rails->inputVolts && !inputTried_) inputTried_ = input_.asked = true;
    } else if (rails_.sound) {
      std::vector<std::string> lost;
      if (railsInput_) lost.emplace_back("input volts");
      if (railsCore_) lost.emplace_back("core volts");
      if (source_ == sensors::kRailsPowerSource) lost.emplace_back("the board's power");
      missed(rails_, asked, lost.empty() ? "the rails" : joined(lost), at);
    } else {
      const bool package = source_.empty() && package_.available();
      missed(rails_, asked, package ? "input volts" : "input volts, the board's power", at);
      if (package && !rails_.asked) {
        source_ = sensors::PackagePower::kName;
        note(std::string(" The board's power: ") + sensors::PackagePower::kName);
      }
    }
  }
  if (input_.asked && !reading.inputVolts) {
    const Asked asked = ask(input_, stop);
    if (asked.stopped) return false;
    reading.inputVolts =
        asked.answered && !asked.refused ? sensors::parsePmicVolts(asked.text, "EXT5V_V") : std::nullopt;
    if (reading.inputVolts)
      sound(input_, asked, interval);
    else
      missed(input_, asked, "input volts", at);
  }
  // A question a second costs about as much as the rest of the sampler: the core's rail
  // in the rails' answer spares it.
  if (core_.asked && !railsCore_ && !reading.coreVolts) {
    const Asked asked = ask(core_, stop);
    if (asked.stopped) return false;
    reading.coreVolts = asked.answered && !asked.refused ? sensors::parseCoreVolts(asked.text) : std::nullopt;
    if (reading.coreVolts)
      sound(core_, asked, interval);
    else
      missed(core_, asked, "core volts", at);
  }
  if (source_ == sensors::PackagePower::kName || (silent_ && source_.empty() && package_.available())) {
    source_ = sensors::PackagePower::kName;
    if (const auto watts = package_.read(at)) reading.boardWatts = watts->value;
  }
  reading.inputVolts = readingRounded(reading.inputVolts, kInputVoltsDecimals);
  reading.boardWatts = readingRounded(reading.boardWatts, kWattsDecimals);
  reading.coreVolts = readingRounded(reading.coreVolts, kCoreVoltsDecimals);
  const std::vector<sensors::Reading> speeds = fans_.read();
  for (const std::string& name : fanNames_) {
    std::optional<double> rpm;
    for (const sensors::Reading& speed : speeds)
      if (speed.name == name) rpm = speed.value;
    reading.fanRpm.push_back(rpm);
  }
  return true;
}

}  // namespace boardsuite
