/*
 * Parses a header line of the /dev/kmsg format into a Record. parseRecord() takes three numbers
 * off the front with field(), which moves rest past each, then skips to the first ';' and passes
 * what follows through escapedText(). That keeps printable ASCII and the sequences utf8Length()
 * accepts, and escapes other bytes.
 */
#include "kmsg_record.h"

#include <charconv>
#include <cstdio>

namespace kernel_log {

namespace {

// The whole of the text before end must be a number: from_chars stopping early, as at the x of
// 12x, is a failure. rest moves on only on success.
template <typename Number>
bool field(std::string_view& rest, char end, Number& value) {
  const std::size_t at = rest.find(end);
  if (at == std::string_view::npos || at == 0) return false;
  const std::string_view digits = rest.substr(0, at);
  const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || stop != digits.data() + digits.size()) return false;
  rest.remove_prefix(at + 1);
  return true;
}

// The length of the UTF-8 sequence at the start of bytes, 0 where it is none (overlong
// forms, surrogates and code points past U+10FFFF included).
std::size_t utf8Length(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  // The second byte's range narrows for some leads: ED A0 80 would be the surrogate U+D800, and A0
  // is above the 9F allowed after ED.
  unsigned low = 0x80, high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) length = 2;
  else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else return 0;
  if (bytes.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
  return length;
}

}  // namespace

std::string escapedText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7f) {
      text += static_cast<char>(c);
      ++i;
      continue;
    }
    const std::size_t length = c >= 0x80 ? utf8Length(bytes.substr(i)) : 0;
    if (length > 0) {
      text.append(bytes.substr(i, length));
      i += length;
      continue;
    }
    // A byte that starts no valid sequence is escaped alone, and the next byte is tried afresh.
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
    text += escaped;
    ++i;
  }
  return text;
}

std::optional<Record> parseRecord(std::string_view line) {
  Record record;
  std::string_view rest = line;
  unsigned priority = 0;
  if (!field(rest, ',', priority) || !field(rest, ',', record.sequence) || !field(rest, ',', record.microseconds))
    return std::nullopt;
  // FLAGS: "-" or "c" (a continued line), and newer kernels add fields before the ';'.
  const std::size_t semicolon = rest.find(';');
  if (semicolon == std::string_view::npos || record.microseconds < 0) return std::nullopt;
  // The low three bits are the level: 14 gives facility 1 and level 6.
  record.facility = static_cast<int>(priority >> 3);
  record.level = static_cast<int>(priority & 7);
  record.text = escapedText(rest.substr(semicolon + 1));
  return record;
}

}  // namespace kernel_log
