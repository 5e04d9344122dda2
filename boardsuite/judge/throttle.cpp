/*
 * Runs the firmware tool through the shell, turns its text answers into flag bits or a clock in
 * MHz, and puts flags and failures into words. The asking functions capture the output and leave
 * its reading to the parsers, which give none or 0 for an answer not in the expected form. So an
 * unreadable throttling answer stays distinct from one with no flag set.
 */
#include "judge/throttle.h"

#include "programs/result_text.h"

#include "shell_command.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace boardsuite {

std::optional<unsigned> parseThrottled(const std::string& answer) {
  constexpr const char* kPrefix = "throttled=";
  const auto at = answer.find(kPrefix);
  // The prefix must open a line, so complaints printed on lines ahead of the answer do not hide
  // it. Only its first occurrence is looked at.
  if (at == std::string::npos || (at > 0 && answer[at - 1] != '\n')) return std::nullopt;
  const char* start = answer.c_str() + at + std::strlen(kPrefix);
  if (std::strncmp(start, "0x", 2) != 0 && std::strncmp(start, "0X", 2) != 0) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(start + 2, &end, 16);
  // An end that has not moved means no digits were read. Where unsigned long has 64 bits a larger
  // value would parse without an error, so the bound is checked before the cast can cut it.
  if (end == start + 2 || errno != 0 || value > 0xFFFFFFFFul) return std::nullopt;
  if (*end != '\0' && *end != '\n' && *end != '\r') return std::nullopt;
  return static_cast<unsigned>(value);
}

std::vector<std::string> throttleNames(unsigned bits, bool sinceBoot) {
  std::vector<std::string> names;
  for (const ThrottleFlag& flag : kThrottleFlags) {
    // 0x50005 has bits 0, 2, 16 and 18 set: the now half names under-voltage and throttled, and
    // with the shift of 16 the since-boot half names the same two.
    const unsigned bit = flag.bit + (sinceBoot ? kSinceBootShift : 0);
    if ((bits >> bit) & 1u) names.emplace_back(flag.name);
  }
  return names;
}

namespace {

std::string joined(const std::vector<std::string>& names) {
  if (names.empty()) return "none";
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

std::string describeThrottle(unsigned bits) {
  return "now: " + joined(throttleNames(bits, false)) + "; since boot: " + joined(throttleNames(bits, true));
}

FirmwareAnswer askFirmware(const std::string& tool, double timeLimit) {
  // The tool replaces the shell, so it is the child bound to the front-end's life; its
  // complaints come with its answer, to be named where the flags are missing.
  const shell::Answer answer = shell::capture("exec " + shell::quoted(tool) + " get_throttled 2>&1", timeLimit);
  FirmwareAnswer result;
  result.answered = answer.answered;
  result.cpuSeconds = answer.cpuSeconds;
  if (answer.answered) result.bits = parseThrottled(answer.output);
  // Flags that parse are taken whatever the exit status; the status and the tool's words are kept
  // only where it answered without them.
  if (answer.answered && !result.bits) {
    result.status = answer.status;
    const std::string first = answer.output.substr(0, answer.output.find('\n'));
    // Shown in the verdict: printable bytes only, and a line's worth.
    for (const char c : first.substr(0, 200))
      if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) result.said += c;
  }
  return result;
}

std::string firmwareWords(const std::string& tool, const std::string& said, int status) {
  std::string words = "the firmware tool " + tool;
  words += said.empty() ? " gave no throttling flags" : " said " + saidQuoted(said);
  if (status != 0) words += " (status " + std::to_string(status) + ")";
  return words;
}

int parseArmFreq(const std::string& answer) {
  const auto equals = answer.find('=');
  if (answer.rfind("arm_freq", 0) != 0 || equals == std::string::npos) return 0;
  const std::string key = answer.substr(0, equals);
  const std::size_t core = std::strlen("arm_freq:");
  // The size check asks for at least one digit after the colon: arm_freq:0 passes, while arm_freq:
  // alone and arm_freq_min, which both get past the prefix test, give 0.
  const bool perCore = key.size() > core && key.compare(0, core, "arm_freq:") == 0 &&
                       key.find_first_not_of("0123456789", core) == std::string::npos;
  if (key != "arm_freq" && !perCore) return 0;
  char* end = nullptr;
  errno = 0;
  const long mhz = std::strtol(answer.c_str() + equals + 1, &end, 10);
  if (end == answer.c_str() + equals + 1 || errno != 0 || (*end != '\0' && *end != '\n')) return 0;
  // What an ARM board's firmware may set: no board runs its cores outside this.
  return mhz >= 100 && mhz <= 10000 ? static_cast<int>(mhz) : 0;
}

int askArmFreq(const std::string& tool, double timeLimit) {
  // Standard error is not merged in here as it is for the flags: parseArmFreq wants the answer to
  // begin with arm_freq, and a complaint ahead of it would make the result 0.
  const shell::Answer answer = shell::capture("exec " + shell::quoted(tool) + " get_config arm_freq", timeLimit);
  return answer.answered && answer.status == 0 ? parseArmFreq(answer.output) : 0;
}

}  // namespace boardsuite
