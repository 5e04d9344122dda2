// Outside text as compare shows it: escaped for the console, measured in terminal
// columns, guarded for spreadsheets.
#include "compare/compare_text.h"

#include <gtest/gtest.h>

using namespace boardsuite;

TEST(CompareText, ControlCharactersAreShownEscaped) {
  // NUL needs an explicit length, since a string built from a plain literal stops at it. The CSI
  // literal is split because a \x escape takes each hex digit that follows and would swallow the
  // 2. U+009B is valid UTF-8 yet a control, so it is escaped; a lone ff is not UTF-8 and becomes
  // U+FFFD.
  const std::pair<std::string, std::string> cases[] = {
      {"plain words", "plain words"},
      {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {std::string("nul\0", 4), "nul\\x00"},
      {"del\x7f", "del\\x7f"},
      {"csi\xc2\x9b" "2J", "csi\\u009b2J"},
      {"caf\xc3\xa9 \xe4\xb8\xad", "caf\xc3\xa9 \xe4\xb8\xad"},
      {"bad\xff", "bad\xef\xbf\xbd"},
  };
  for (const auto& [given, shown] : cases) EXPECT_EQ(consoleText(given), shown) << given;
}

TEST(CompareText, WidthIsTheTerminalsColumns) {
  const std::pair<std::string, int> cases[] = {
      {"fan", 3},
      {"caf\xc3\xa9", 4},             // é, one code point
      {"cafe\xcc\x81", 4},            // e and a combining accent
      {"\xe4\xb8\xad\xe6\x96\x87", 4},  // two CJK ideographs
      {"\xef\xbc\xa1", 2},            // a fullwidth A
      {"\xf0\x9f\x94\xa5 hot", 6},    // an emoji, wide
      {"", 0},
  };
  for (const auto& [text, width] : cases) EXPECT_EQ(displayWidth(text), width) << text;
  // Three bytes but two columns, so two spaces fill it to 4.
  EXPECT_EQ(padded("\xe4\xb8\xad", 4), "\xe4\xb8\xad  ");
  EXPECT_EQ(padded("longer", 3), "longer");
}

TEST(CompareText, CsvCellsAreNeitherFormulasNorBroken) {
  // The apostrophe goes inside the quotes. A leading tab is guarded but not quoted, a carriage
  // return is both. NULs go before the first character is judged, so \0=x still gets its guard.
  const std::pair<std::string, std::string> cases[] = {
      {"fan", "fan"},
      {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
      {"+1", "'+1"},
      {"-2", "'-2"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},
      {std::string("\0=x", 3), "'=x"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {std::string("n\0ul", 4), "nul"},
      {"x\xfe", "x\xef\xbf\xbd"},
  };
  for (const auto& [given, cell] : cases) EXPECT_EQ(csvCell(given), cell) << given;
}
