// Report text checked line by line against pictures: in a picture '#' stands for a
// digit or a blank (the fixed-width number fields) or itself (the banner's hash line),
// '?' for any one character, and every other character for itself.
#pragma once

#include <string>
#include <vector>

// The picture of a date from timeday, as "Tue Dec 22 04:43:29 2026".
inline const std::string kDatePicture = "??? ??? ## ##:##:## ####";

inline bool fitsPicture(const std::string& line, const std::string& picture) {
  if (line.size() != picture.size()) return false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    const char p = picture[i];
    const bool fits = c == p || p == '?' || (p == '#' && (c == ' ' || (c >= '0' && c <= '9')));
    if (!fits) return false;
  }
  return true;
}

// The lines of a text, each without its newline; a last line without one is kept too.
inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Empty when every line of text (which must end with a newline) fits its picture;
// else says where the first difference is.
inline std::string mismatch(const std::string& text, const std::vector<std::string>& pictures) {
  const std::vector<std::string> lines = linesOf(text);
  for (std::size_t i = 0; i < lines.size() || i < pictures.size(); ++i) {
    const std::string line = i < lines.size() ? lines[i] : "(no line)";
    const std::string picture = i < pictures.size() ? pictures[i] : "(no picture)";
    if (i >= lines.size() || i >= pictures.size() || !fitsPicture(line, picture))
      return "line " + std::to_string(i + 1) + ":\n  got  [" + line + "]\n  want [" + picture + "]";
  }
  if (!text.empty() && text.back() != '\n') return "no newline at the end";
  return "";
}

// The lines of text that fit the picture.
inline std::vector<std::string> linesFitting(const std::string& text, const std::string& picture) {
  std::vector<std::string> found;
  for (const std::string& line : linesOf(text))
    if (fitsPicture(line, picture)) found.push_back(line);
  return found;
}
