// The integer stress test's process-wide state put back to its start values, a small
// data area for the loops and checks, and report lines matched with placeholders.
#pragma once

#include "data_area.h"
#include "data_checks.h"
#include "patterns.h"
#include "settings.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

inline void resetIntstress() {
  using namespace intstress;
  useMemKB = 8;
  RrunSecs = 1;
  testPasses = 1;
  TrunSecs = 1;
  testlog = 0;
  askForNote = false;
  std::snprintf(logfile, sizeof logfile, "logInt0.txt");
  clearErrorMessage();
  errorp = 0;
  errors = 0;
  errord = 0;
  outerLoop = 1;
  fillPatterns();
}

// A data area of kb KBytes with the 256 bytes the program adds, set as the program's.
class SmallArea {
 public:
  static constexpr std::uint32_t kUntouched = 0x12345678;

  explicit SmallArea(int kb) : words_(kb * 256 + 64, kUntouched) {
    intstress::useMemKB = kb;
    intstress::mempasses = kb * 8;
    intstress::xx = words_.data();
  }
  ~SmallArea() { intstress::xx = nullptr; }
  SmallArea(const SmallArea&) = delete;
  SmallArea& operator=(const SmallArea&) = delete;

  // Fills the area as the Read group does, with the patterns of one table row.
  void fill(int row) {
    intstress::usePattern1 = intstress::pattern1[row];
    intstress::usePattern2 = intstress::pattern2[row];
    intstress::placePatterns();
    intstress::writeData();
  }

  std::uint32_t& operator[](std::size_t word) { return words_.at(word); }
  std::size_t size() const { return words_.size(); }

 private:
  std::vector<std::uint32_t> words_;
};

// The text has the shape: '~' stands for a character of a number ("inf" or "nan" where a
// pass was too short for the clock to see), '*' for any character, every other character
// for itself.
inline ::testing::AssertionResult shaped(const std::string& text, const std::string& shape) {
  const std::string digits = "0123456789ABCDEF .infa";
  for (std::size_t i = 0; i < text.size() && i < shape.size(); ++i) {
    const bool fits = shape[i] == '*' || (shape[i] == '~' ? digits.find(text[i]) != std::string::npos : text[i] == shape[i]);
    if (!fits)
      return ::testing::AssertionFailure() << "differs at " << i << ": \"" << text.substr(i, 40) << "\" for \""
                                           << shape.substr(i, 40) << "\"";
  }
  if (text.size() != shape.size())
    return ::testing::AssertionFailure() << "length " << text.size() << " for " << shape.size();
  return ::testing::AssertionSuccess();
}

inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

inline std::string format(const char* fmt, auto... values) {
  char text[200];
  std::snprintf(text, sizeof text, fmt, values...);
  return text;
}

// A console pass line and a results-file line of a clean test, for shaped().
inline std::string passShape(int pass, int test, std::uint32_t pattern, int log = 0) {
  return format(" Log%2d Pass %3d Test%2d of 6, Pattern %8.8X, ~~~~ Secs,  ~~~~~~ MB/S\n", log, pass, test, pattern);
}

inline std::string okShape(int test, std::uint32_t pattern, const char* passes) {
  return format(" %2d ~~~~~~~ MB/sec  Pattern %8.8X Result OK %s passes\n", test, pattern, passes);
}

inline constexpr const char* kNoErrors = "\n                    No Errors Detected \n\n";
