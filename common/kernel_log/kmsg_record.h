// One record of /dev/kmsg's format, "PRIORITY,SEQUENCE,MICROSECONDS,FLAGS;MESSAGE", read
// from its header line (continuation lines, " KEY=VALUE", carry no message of their own).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kernel_log {

// The longest line the kernel's /dev/kmsg gives in one read (CONSOLE_EXT_LOG_MAX); a
// longer line is no kernel record and is kept cut to this.
inline constexpr std::size_t kMostRecordBytes = 8192;

struct Record {
  int facility = 0;  // PRIORITY >> 3: 0 for the kernel itself, 1 (user) for a line written to /dev/kmsg
  int level = 0;     // PRIORITY & 7: 0 emergency ... 3 error ... 7 debug
  unsigned long long sequence = 0;
  long long microseconds = 0;  // the kernel's monotonic clock when it was logged
  std::string text;            // the message, escaped (escapedText)
  bool cut = false;            // longer than kMostRecordBytes, or its end never came
};

// A header line without its newline; none where it is not in the format.
std::optional<Record> parseRecord(std::string_view line);

// The message as the record keeps it: valid UTF-8 as it is, every other byte, NUL and
// the control characters as "\xNN" (the kernel's own escape), so any text is one line.
std::string escapedText(std::string_view bytes);

}  // namespace kernel_log
