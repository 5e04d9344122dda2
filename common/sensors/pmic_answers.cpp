/*
 * Reads the answers strictly: a single stray line or figure voids the whole rails answer rather
 * than leaving a partial one. railLines() splits the text and hands each line to railLine(), which
 * leaves the number to figure(). parsePmicRails() and parsePmicVolts() build on that list, while
 * parseCoreVolts() needs figure() alone. unreadLine() walks the lines again to find the one that
 * stopped a parse. Nothing is kept between calls.
 */
#include "pmic_answers.h"

#include "power_bounds.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace sensors {

namespace {

// Beyond any rail of a board this size: junk, not a reading.
constexpr double kMostVolts = 30;
constexpr double kMostAmps = 30;

// A plain decimal in [0, most], the whole of text.
std::optional<double> figure(std::string_view text, double most) {
  // from_chars would also take "-1", "inf" or "nan"; asking for a leading digit shuts these out.
  if (text.empty() || !(text.front() >= '0' && text.front() <= '9')) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // The end must be reached too, or "5.0x" would pass as 5.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value > most) {
    return std::nullopt;
  }
  return value;
}

struct RailLine {
  std::string name;  // with its _A or _V
  bool volts = false;
  double value = 0;
};

// "   VDD_CORE_A current(7)=2.12345600A" or "      EXT5V_V volt(24)=5.08000000V".
std::optional<RailLine> railLine(std::string_view line) {
  // On a blank line the search gives npos; min() brings it down to the line's length, as
  // remove_prefix may not go past the end.
  line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
  const auto space = line.find(' ');
  // Three characters are the least a name can have: one, then _A or _V. parsePmicRails() relies on
  // this when it cuts off two.
  if (space == std::string_view::npos || space < 3) return std::nullopt;
  RailLine rail{std::string(line.substr(0, space)), false, 0};
  for (char c : rail.name) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return std::nullopt;
  }
  std::string_view rest = line.substr(space + 1);
  // Kind and suffix must agree: "current(" after a name in _V is refused.
  const bool amps = rest.starts_with("current(") && rail.name.ends_with("_A");
  rail.volts = rest.starts_with("volt(") && rail.name.ends_with("_V");
  if (!amps && !rail.volts) return std::nullopt;
  const auto equals = rest.find(")=");
  if (equals == std::string_view::npos) return std::nullopt;
  // In "current(7)=" the bracket is at 7 and ")=" at 9, so 9 - 7 - 1 = 1 character is taken: "7".
  const std::string_view channel = rest.substr(rest.find('(') + 1, equals - rest.find('(') - 1);
  if (channel.empty() || channel.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::string_view value = rest.substr(equals + 2);
  if (!value.ends_with(rail.volts ? 'V' : 'A')) return std::nullopt;
  value.remove_suffix(1);
  const auto parsed = figure(value, rail.volts ? kMostVolts : kMostAmps);
  if (!parsed) return std::nullopt;
  rail.value = *parsed;
  return rail;
}

// Every line of the answer in the rails' layout, or none at all.
std::optional<std::vector<RailLine>> railLines(std::string_view answer) {
  std::vector<RailLine> rails;
  while (!answer.empty()) {
    const auto newline = answer.find('\n');
    // Without a newline the count is npos and substr takes all that is left. A closing newline
    // adds no line, but a blank line in between fails the answer.
    const std::string_view line = answer.substr(0, newline);
    answer.remove_prefix(newline == std::string_view::npos ? answer.size() : newline + 1);
    auto rail = railLine(line);
    if (!rail) return std::nullopt;
    rails.push_back(std::move(*rail));
  }
  if (rails.empty()) return std::nullopt;
  return rails;
}

}  // namespace

std::optional<PmicRails> parsePmicRails(std::string_view answer) {
  const auto lines = railLines(answer);
  if (!lines) return std::nullopt;
  std::map<std::string, double> amps, volts;
  for (const RailLine& rail : *lines) {
    // The suffix is cut from the key, so VDD_CORE_A and VDD_CORE_V meet under VDD_CORE in the two
    // maps.
    auto& side = rail.volts ? volts : amps;
    // A rail said twice leaves its figure in doubt.
    if (!side.emplace(rail.name.substr(0, rail.name.size() - 2), rail.value).second) return std::nullopt;
  }
  PmicRails rails;
  double watts = 0;
  for (const auto& [name, current] : amps) {
    const auto pair = volts.find(name);
    if (pair == volts.end()) continue;
    // 2 A at 0.9 V adds 1.8 W.
    watts += current * pair->second;
    ++rails.pairedRails;
  }
  // Each rail within its bounds may still sum to no board's power (forty rails of 30 A at
  // 30 V): that reading's power is not measured, its other figures stand.
  if (rails.pairedRails > 0 && soundWatts(watts)) rails.boardWatts = watts;
  if (const auto input = volts.find("EXT5V"); input != volts.end() && soundSupplyVolts(input->second))
    rails.inputVolts = input->second;
  if (const auto core = volts.find("VDD_CORE"); core != volts.end() && core->second > 0) rails.coreVolts = core->second;
  return rails;
}

std::optional<double> parsePmicVolts(std::string_view answer, std::string_view rail) {
  const auto lines = railLines(answer);
  // Here the name is compared with its suffix still on, as in EXT5V_V.
  if (!lines || lines->size() != 1 || !lines->front().volts || lines->front().name != rail) return std::nullopt;
  return lines->front().value;
}

std::optional<double> parseCoreVolts(std::string_view answer) {
  if (answer.ends_with('\n')) answer.remove_suffix(1);
  if (!answer.starts_with("volt=") || !answer.ends_with('V')) return std::nullopt;
  // "volt=0.8800V" has 12 characters: 6 are taken from position 5, "0.8800". The two tests above
  // ensure at least 6, so the subtraction cannot wrap; "volt=V" leaves an empty text, which
  // figure() refuses.
  const auto volts = figure(answer.substr(5, answer.size() - 6), 5);
  if (!volts || *volts <= 0) return std::nullopt;
  return volts;
}

std::string_view unreadLine(std::string_view answer) {
  const std::string_view first = answer.substr(0, answer.find('\n'));
  std::map<std::string, int> said;
  while (!answer.empty()) {
    const auto newline = answer.find('\n');
    const std::string_view line = answer.substr(0, newline);
    answer.remove_prefix(newline == std::string_view::npos ? answer.size() : newline + 1);
    const auto rail = railLine(line);
    // Counted by full name, so a rail's _A and _V lines are no repeat of each other.
    if (!rail || ++said[rail->name] > 1) return line;
  }
  return first;
}

}  // namespace sensors
