// Text from other sessions' files made safe for where compare shows it: the console
// (control characters visible, columns by display width) and compare.csv (cells a
// spreadsheet would run as formulas kept as text).
#pragma once

#include <string>
#include <string_view>

namespace boardsuite {

// Well-formed UTF-8 with every control character written as a visible escape: "\n",
// "\t", "\x1b".
std::string consoleText(std::string_view text);
// The columns a terminal gives the UTF-8 text: East Asian wide characters take two,
// combining marks none.
int displayWidth(std::string_view text);
// The text followed by blanks up to width columns.
std::string padded(const std::string& text, int width);
// One compare.csv field: well-formed UTF-8 without NUL bytes, quoted where it holds a
// comma, a quote or a line break, and led by an apostrophe where a spreadsheet would
// take it for a formula.
std::string csvCell(std::string_view text);

}  // namespace boardsuite
