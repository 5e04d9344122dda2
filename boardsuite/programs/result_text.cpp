/*
 * Turns a results file's bytes into lines the readers can match, and formats speeds, times and
 * outside text for reports. readFrom fetches the bytes, lastRun cuts them to the latest run, and
 * splitLines then yields its finished lines; in that order, lines of earlier runs are not counted
 * again. No state is kept between calls, and file failures come back as return values.
 */
#include "programs/result_text.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace boardsuite {

Lines splitLines(const std::string& text) {
  Lines lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      // "a\nb" gives one line and cutShort; "a\n" gives the same line without it, and empty text
      // gives neither.
      lines.cutShort = true;
      break;
    }
    lines.complete.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string lastRun(const std::string& text, const std::string& marker) {
  std::size_t found = std::string::npos;
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
    // A marker in mid-line starts no run; the search goes on so that the last match at a line
    // start wins.
    if (at == 0 || text[at - 1] == '\n') found = at;
  }
  return found == std::string::npos ? std::string() : text.substr(found);
}

std::optional<std::string> readFrom(const std::string& path, std::uintmax_t offset) {
  std::error_code error;
  // Keeps out directories, which some platforms let a stream open.
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(static_cast<std::streamoff>(offset));
  // A failed seek gives empty text, while nullopt is kept for a file that cannot be read.
  if (!in) return std::string();
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return text;
}

std::uintmax_t sizeOf(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  const auto last = text.find_last_not_of(" \t");
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// Searching backwards from position 0 can match only there, so a mismatch does not scan the rest.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Labels and paths are the user's to choose, so no fixed buffer: the text is measured first.
void appendf(std::string& text, const char* format, ...) {
  va_list values;
  va_start(values, format);
  // Measuring uses up values, so the second formatting needs its own copy.
  va_list again;
  va_copy(again, values);
  const int length = std::vsnprintf(nullptr, 0, format, values);
  va_end(values);
  if (length > 0) {
    const std::size_t at = text.size();
    // The extra byte holds the NUL vsnprintf writes, and the last resize drops it. No argument may
    // point into text, since growing it can move its storage.
    text.resize(at + static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data() + at, static_cast<std::size_t>(length) + 1, format, again);
    text.resize(at + static_cast<std::size_t>(length));
  }
  va_end(again);
}

// The length of the well-formed UTF-8 sequence at text[at], or 0 when there is none
// (overlong forms, surrogates and code points past U+10FFFF are not well-formed).
static std::size_t utf8Sequence(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // Only the second byte's range depends on the lead: ED A0 80 would decode to the surrogate
    // U+D800, and A0 is above the 9F allowed here.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Checked before later bytes are read, so a sequence cut off by the end of text counts as
  // malformed.
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

bool isValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8Sequence(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string validUtf8(std::string_view text) {
  std::string sound;
  sound.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8Sequence(text, at);
    if (length == 0) {
      sound += "\xEF\xBF\xBD";
      // Moves one byte, not a whole sequence, so E2 41 becomes U+FFFD and the "A" survives.
      ++at;
    } else {
      sound.append(text.substr(at, length));
      at += length;
    }
  }
  return sound;
}

std::string saidQuoted(const std::string& said) {
  const bool single = said.find('"') != std::string::npos && said.find('\'') == std::string::npos;
  return single ? "'" + said + "'" : "\"" + said + "\"";
}

std::string passSpeedText(double speed) {
  char text[40];
  // From 9.95 on, one decimal could round up to "10.0", so 9.96 is printed as "10" and 9.94 as
  // "9.9".
  std::snprintf(text, sizeof text, std::fabs(speed) < 9.95 && speed != 0 ? "%.1f" : "%.0f", speed);
  return text;
}

std::string minutesText(double seconds) {
  // Rounded before the split, so 59.6 gives "1:00" and not "0:60"; negative times count as 0.
  const long whole = std::lround(std::max(0.0, seconds));
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

std::string utcText(std::time_t start, double secondsLater) {
  const std::time_t when = start + static_cast<std::time_t>(std::lround(secondsLater));
  std::tm parts{};
  gmtime_r(&when, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace boardsuite
