/*
 * Decodes UTF-8 one code point at a time, so that text can be escaped for a terminal, measured in
 * columns or turned into a CSV field. consoleText and displayWidth share eachCodePoint, and
 * displayWidth looks each code point up in the two range tables; csvCell works on bytes, since the
 * characters it looks for are all ASCII. consoleText and csvCell pass their input through
 * validUtf8 first, while displayWidth and padded take it as it comes, so those two need
 * well-formed text.
 */
#include "compare/compare_text.h"

#include "programs/result_text.h"

#include <cstdint>
#include <cstdio>
#include <iterator>

namespace boardsuite {

namespace {

struct Range {
  char32_t first, last;
};

// East Asian Wide and Fullwidth blocks (Unicode's EastAsianWidth W and F, by block).
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251},
    {0x1F300, 0x1F320}, {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA},
    {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440},
    {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A},
    {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC},
    {0x1F6D0, 0x1F6D2}, {0x1F6D5, 0x1F6D7}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB},
    {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD},
    {0x30000, 0x3FFFD},
};

// Marks that sit on the character before them, and the zero-width formatting characters.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1160, 0x11FF}, {0x1AB0, 0x1AFF},
    {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x2028, 0x202E}, {0x2060, 0x2064}, {0x20D0, 0x20FF},
    {0x302A, 0x302D}, {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF},
    {0xE0100, 0xE01EF},
};

// Both ends of a range belong to it, so a single character is listed with first equal to last. The
// scan is linear and does not depend on the tables' order.
template <std::size_t N>
bool within(const Range (&ranges)[N], char32_t c) {
  for (const Range& range : ranges)
    if (c >= range.first && c <= range.last) return true;
  return false;
}

// The code points of well-formed UTF-8, one after the other.
template <class Visit>
void eachCodePoint(std::string_view text, Visit visit) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte alone gives the length, and the mask below keeps its payload bits. For E2 82
    // AC that is length 3 and 0x02, then 0x82, then 0x20AC. A stray continuation byte would be
    // taken for a two-byte lead, hence the need for well-formed input.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    // The second condition keeps a sequence cut off at the end of the text from being read past
    // it.
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    visit(c, text.substr(i, length));
    i += length;
  }
}

}  // namespace

std::string consoleText(std::string_view text) {
  const std::string valid = validUtf8(text);
  std::string shown;
  eachCodePoint(valid, [&](char32_t c, std::string_view bytes) {
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(c));
      shown += escape;
    } else if (c >= 0x80 && c < 0xA0) {
      // The C1 controls: a terminal takes U+009B as the start of an escape sequence.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      shown += escape;
    } else {
      shown += bytes;
    }
  });
  return shown;
}

int displayWidth(std::string_view text) {
  int width = 0;
  eachCodePoint(text, [&](char32_t c, std::string_view) {
    // Zero width is tested first because the tables overlap: U+3099 lies in the wide block 3041 to
    // 33FF too, and would otherwise count two columns.
    if (within(kZeroWidth, c)) return;
    width += within(kWide, c) ? 2 : 1;
  });
  return width;
}

std::string padded(const std::string& text, int width) {
  // Blanks are counted in columns, not bytes: two wide characters padded to 6 get two blanks. Text
  // already wider than the column comes back whole, never cut.
  const int shortBy = width - displayWidth(text);
  return shortBy > 0 ? text + std::string(static_cast<std::size_t>(shortBy), ' ') : text;
}

std::string csvCell(std::string_view text) {
  const std::string valid = validUtf8(text);
  std::string cell;
  // GCC 12 misjudges inserts at the front as overlapping copies: the guard goes first.
  const std::size_t lead = valid.find_first_not_of('\0');
  // Leading NULs are skipped in the test because the loop below drops them: a NUL before "=1"
  // would otherwise hide the equals sign, and the cell would come out as a bare formula. Negative
  // numbers get the apostrophe too, so -5 becomes '-5. Empty or all-NUL text gives an empty cell.
  if (lead != std::string::npos && std::string_view("=+-@\t\r").find(valid[lead]) != std::string_view::npos)
    cell += '\'';
  for (char c : valid)
    if (c != '\0') cell += c;
  // Quoting comes last, so the apostrophe ends up inside the quotes and inner quotes are doubled:
  // =A1,"x" becomes "'=A1,""x""".
  if (cell.find_first_of(",\"\n\r") == std::string::npos) return cell;
  std::string quoted(1, '"');
  for (char c : cell) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace boardsuite
