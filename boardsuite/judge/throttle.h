// The firmware's get_throttled answer: a word of flags, bits 0-3 for what holds now and
// bits 16-19 for what has happened since boot.
#pragma once

#include "shell_command.h"

#include <optional>
#include <string>
#include <vector>

namespace boardsuite {

struct ThrottleFlag {
  unsigned bit;      // the "now" bit; the "since boot" bit is 16 higher
  const char* name;  // as the reports say it
};

inline constexpr ThrottleFlag kThrottleFlags[] = {
    {0, "under-voltage"},
    {1, "frequency capped"},
    {2, "throttled"},
    {3, "soft temperature limit"},
};
inline constexpr unsigned kSinceBootShift = 16;

// Said wherever the firmware tool gives no answer.
inline constexpr const char* kNotAvailable = "throttling not available";

// "throttled=0x50005" as the firmware prints it; nothing for any other answer.
std::optional<unsigned> parseThrottled(const std::string& answer);

// The names of the flags set now (sinceBoot false) or since boot.
std::vector<std::string> throttleNames(unsigned bits, bool sinceBoot);

// "now: throttled; since boot: under-voltage, throttled" ("none" for an empty half).
std::string describeThrottle(unsigned bits);

// Whether any "now" flag that slows the clock (capped, throttled, soft limit) or the
// under-voltage flag is set.
inline bool throttledNow(unsigned bits) { return (bits & 0xFu) != 0; }

struct FirmwareAnswer {
  std::optional<unsigned> bits;  // none: no get_throttled answer
  bool answered = false;         // false: the tool gave nothing in its time (or the wait was ended)
  double cpuSeconds = 0;         // what the tool's process cost
  // Where it answered but not with the flags: its first line and its exit status
  // ("VCHI initialization failed", 255), for the verdict to name why.
  std::string said;
  int status = 0;
};

// Asks the firmware tool (the board's, else the suite's stand-in) once, giving it timeLimit seconds.
FirmwareAnswer askFirmware(const std::string& tool, double timeLimit = shell::kTimeLimitSeconds);

// "the firmware tool /usr/bin/vcgencmd said \"VCHI initialization failed\" (status 255)".
std::string firmwareWords(const std::string& tool, const std::string& said, int status);

// The board's own full ARM clock in MHz, from the firmware's configuration (get_config
// arm_freq); 0 where the tool does not say it.
int askArmFreq(const std::string& tool, double timeLimit = shell::kTimeLimitSeconds);
// "arm_freq=1400" (or "arm_freq:0=1400" as some releases print it); 0 for any other answer.
int parseArmFreq(const std::string& answer);

}  // namespace boardsuite
