/*
 * Reads what programs write to their results files and cuts it into parts. sizeOf, taken before a
 * program starts, gives the offset for readFrom, which then returns only the text added since; the
 * other functions work on strings alone.
 */
#include "result_text.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace boardsuite {

// A last piece without its line feed is left out and reported by cutShort: "a\nb" gives one line,
// "a".
Lines splitLines(const std::string& text) {
  Lines lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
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
    // A marker in the middle of a line does not count as the start of a run.
    if (at == 0 || text[at - 1] == '\n') found = at;
  }
  return found == std::string::npos ? std::string() : text.substr(found);
}

// No value means the file is missing, not regular or unreadable; an empty string means nothing was
// added.
std::optional<std::string> readFrom(const std::string& path, std::uintmax_t offset) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(static_cast<std::streamoff>(offset));
  if (!in) return std::string();
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return text;
}

std::uintmax_t sizeOf(const std::string& path) {
  // With an error code passed, a missing file counts as 0 instead of throwing.
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  const auto last = text.find_last_not_of(" \t");
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void appendf(std::string& text, const char* format, ...) {
  // Each call adds at most 2047 bytes; longer output is cut there.
  char line[2048];
  va_list values;
  va_start(values, format);
  std::vsnprintf(line, sizeof line, format, values);
  va_end(values);
  text += line;
}

}  // namespace boardsuite
