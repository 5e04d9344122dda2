/*
 * Runs the firmware tool through the shell and turns its reply into flag bits, then into text.
 * askFirmware passes the reply to parseThrottled; describeThrottle reads such bits twice through
 * throttleNames, for now and for since boot.
 */
#include "throttle.h"

#include "shell_command.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace boardsuite {

std::optional<unsigned> parseThrottled(const std::string& answer) {
  constexpr const char* kPrefix = "throttled=";
  const auto at = answer.find(kPrefix);
  // Only the first occurrence is tried, and it must open the answer or follow a newline; otherwise
  // the whole answer is rejected.
  if (at == std::string::npos || (at > 0 && answer[at - 1] != '\n')) return std::nullopt;
  const char* start = answer.c_str() + at + std::strlen(kPrefix);
  if (std::strncmp(start, "0x", 2) != 0 && std::strncmp(start, "0X", 2) != 0) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(start + 2, &end, 16);
  // Where unsigned long has 64 bits, 0x100000000 converts without an error, so the range check
  // keeps the cast below from cutting it to 0.
  if (end == start + 2 || errno != 0 || value > 0xFFFFFFFFul) return std::nullopt;
  if (*end != '\0' && *end != '\n' && *end != '\r') return std::nullopt;
  return static_cast<unsigned>(value);
}

std::vector<std::string> throttleNames(unsigned bits, bool sinceBoot) {
  std::vector<std::string> names;
  for (const ThrottleFlag& flag : kThrottleFlags) {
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
  // The tool replaces the shell, so it is the child bound to the front-end's life.
  const shell::Answer answer = shell::capture("exec " + shell::quoted(tool) + " get_throttled", timeLimit);
  FirmwareAnswer result;
  result.answered = answer.answered;
  result.cpuSeconds = answer.cpuSeconds;
  // An answer that does not parse leaves answered true with no bits, so callers test both.
  if (answer.answered) result.bits = parseThrottled(answer.output);
  return result;
}

}  // namespace boardsuite
