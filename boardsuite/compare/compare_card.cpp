/*
 * Checks the card object of a session's summary and turns the ComparedCard read from it into table
 * cells, CSV cells and bars in the drawing. Reading comes first: readCard walks the object, keeps
 * the few figures the comparison shows and checks many more just to refuse a damaged summary. The
 * output functions then trust the ranges it enforced, such as the bytes read back whole never
 * exceeding those written. The text functions take the full session list and return nothing when
 * no session has a card, so heading and rows must be built from the same list.
 */
#include "compare/compare_card.h"

#include "card_lines.h"
#include "compare/compare_text.h"
#include "compare/summary_reading.h"
#include "programs/result_text.h"
#include "report/plot.h"
#include "report/summary_fields.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace boardsuite {

// Named apart: the unity build shares one file's unnamed namespace with its neighbours'.
namespace card_columns {

using namespace summary_reading;
namespace f = summary_fields;

// Far beyond any card: a terabyte a second, a billion operations a second, an exabyte.
constexpr double kMostMBs = 1e6;
constexpr double kMostIops = 1e9;
// Byte counts are held as doubles, exact up to 2^53 (about 9.0e15). Above that every double is
// whole, so countOf's floor test no longer refuses anything there and this limit alone does.
constexpr double kMostBytes = 1e18;
constexpr double kMostLinesOfTheCard = 1e15;

// Builds the dotted name used in messages and passed down as the next level's where: "card" and
// "fill" give "card.fill".
std::string path(const std::string& where, const char* key) { return joined({where, ".", key}); }

// A whole number of something, at most that many.
std::optional<double> countOf(const json& object, const std::string& where, const char* key, double most,
                              const char* noun) {
  const auto value = number(object, where, key);
  // A missing value passes through as none. The range is tested as a negated "all of these hold",
  // so a NaN, which fails every comparison, is refused too; 12.5 fails on the floor and -1 on the
  // lower bound.
  if (value && !(*value >= 0 && *value <= most && *value == std::floor(*value)))
    throw Damaged(joined({"summary.json's ", path(where, key), " ", figureText(*value), " is ", noun}));
  return value;
}

// Several callers drop the result and call this for its check alone.
std::optional<double> bytesOf(const json& object, const std::string& where, const char* key) {
  return countOf(object, where, key, kMostBytes, "no count of bytes");
}

// A list's items, each a figure no higher than most.
void figures(const json& object, const std::string& where, const char* key, double most, const char* noun,
             bool whole = false) {
  const json& list = listOf(object, where, key);
  const std::string at = path(where, key);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string item = joined({at, "[", std::to_string(i), "]"});
    // Checked before get<double>, which on a string would throw the JSON library's own exception
    // instead of Damaged.
    if (!list[i].is_number()) throw Damaged(joined({"summary.json's ", item, " is ", kindOf(list[i]), ", not a number"}));
    const double value = list[i].get<double>();
    // Fractions are refused just where whole is set: 1.5 may stand as a speed, but not as a step's
    // bytes.
    if (!(value >= 0 && value <= most) || (whole && value != std::floor(value)))
      throw Damaged(joined({"summary.json's ", item, " ", figureText(value), " is ", noun}));
  }
}

// One class figure's median, its least, most and runs checked alike.
std::optional<double> speedOf(const json& speeds, const std::string& where, const char* key, double most) {
  const json& figure = objectOf(speeds, where, key);
  const std::string at = path(where, key);
  std::optional<double> median;
  for (const char* part : {f::card::median, f::card::min, f::card::max}) {
    const auto value = number(figure, at, part);
    if (value && !(*value >= 0 && *value <= most))
      throw Damaged(joined({"summary.json's ", path(at, part), " ", figureText(*value), " is no card's speed"}));
    // Compares pointers, not text. It works because the loop's list holds this very constant; a
    // key spelled out as a literal would need a string comparison.
    if (part == f::card::median) median = value;
  }
  figures(figure, at, f::card::runs, most, "no card's speed");
  return median;
}

std::string cell(const std::optional<double>& value, const char* format) {
  if (!value) return "-";
  // Wide enough because the readers cap every figure: the largest printed, readFill's sum of five
  // byte classes at up to 1e18 each, takes 19 digits.
  char text[32];
  std::snprintf(text, sizeof text, format, *value);
  return text;
}

void readFill(const json& card, ComparedCard& c) {
  namespace k = f::card;
  const std::string where = path(f::top::card, f::card::fill);
  const json& fill = objectOf(card, f::top::card, f::card::fill);
  // Checked and dropped: none of these figures is shown, but one out of range still condemns the
  // summary.
  for (const char* key : {k::cardBytes, k::freeBytes, k::plannedBytes, k::firstFailedBytes, k::holdsBytes})
    bytesOf(fill, where, key);
  c.writtenBytes = bytesOf(fill, where, k::writtenBytes);
  c.okBytes = bytesOf(fill, where, k::okBytes);
  // A class the summary doesn't give counts as zero. With 1000 bytes written, 900 whole and 150
  // changed, the sum is 1050 and the summary is refused. Since no class can be negative, passing
  // this also means okBytes is at most writtenBytes, which the fill's bars rely on.
  double classes = c.okBytes.value_or(0);
  for (const char* key : {k::changedBytes, k::corruptedBytes, k::overwrittenBytes, k::unreadableBytes})
    classes += bytesOf(fill, where, key).value_or(0);
  for (const char* key : {k::okBlocks, k::changedBlocks, k::corruptedBlocks, k::overwrittenBlocks, k::unreadableBlocks})
    countOf(fill, where, key, kMostBytes / card::kBlockBytes, "no count of blocks");
  // Every block read back is one written: a fill that read back more is damaged.
  if (c.writtenBytes && classes > *c.writtenBytes)
    throw Damaged(joined({"summary.json's ", where, " reads back ", cell(classes, "%.0f"), " bytes of the ",
                          cell(c.writtenBytes, "%.0f"), " its written_bytes says were written"}));
  c.genuine = flag(fill, where, k::genuine);
  textOf(fill, where, k::writeEnded);
  figures(fill, where, k::writeMBsByStep, kMostMBs, "no card's speed");
  figures(fill, where, k::readMBsByStep, kMostMBs, "no card's speed");
  figures(fill, where, k::stepBytes, kMostBytes, "no count of bytes", true);
}

// "29.46 of 29.46": the gigabytes (10^9 bytes) read back whole of those written.
std::string wholeOf(const ComparedSession& s) {
  // Without the written bytes there is nothing to measure against, so the cell is a dash; a
  // missing okBytes, though, shows as 0.00.
  if (!s.card || !s.card->filled || !s.card->writtenBytes) return "-";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f of %.2f", s.card->okBytes.value_or(0) / 1e9, *s.card->writtenBytes / 1e9);
  return text;
}

int wholeWidth(const std::vector<ComparedSession>& sessions) {
  // The heading is the least width, 8 characters; a cell such as "29.46 of 29.46" widens the
  // column to 14. Heading and cells both ask here, which keeps them aligned.
  int width = static_cast<int>(std::string("Whole GB").size());
  for (const ComparedSession& s : sessions) width = std::max(width, static_cast<int>(wholeOf(s).size()));
  return width;
}

// A CSV cell with no value stays empty, where the table's has a dash.
std::string csvNumber(const std::optional<double>& value, const char* format) {
  return value ? cell(value, format) : std::string();
}

}  // namespace card_columns

using namespace card_columns;

std::optional<ComparedCard> readCard(const json& summary) {
  const auto at = summary.find(f::top::card);
  // An absent key and an explicit null both mean that no card check ran, which is not damage.
  if (at == summary.end() || at->is_null()) return std::nullopt;
  const json& card = objectOf(summary, "", f::top::card);
  const std::string where = f::top::card;
  ComparedCard c;
  textOf(card, where, f::card::folder);
  textOf(card, where, f::card::device);
  flag(card, where, f::card::directIo);
  bytesOf(card, where, f::card::speedFileBytes);
  const json& speeds = objectOf(card, where, f::card::speeds);
  const std::string within = path(where, f::card::speeds);
  c.sequentialWrite = speedOf(speeds, within, f::card::sequentialWrite, kMostMBs);
  c.sequentialRead = speedOf(speeds, within, f::card::sequentialRead, kMostMBs);
  c.randomWrite = speedOf(speeds, within, f::card::randomWrite, kMostIops);
  c.randomRead = speedOf(speeds, within, f::card::randomRead, kMostIops);
  c.grade = textOf(card, where, f::card::cardClass);
  // An empty grade is let through as not measured; any other text must be one of the three, as it
  // is printed unchanged in the table and the CSV.
  if (!c.grade.empty() && c.grade != "A2" && c.grade != "A1" && c.grade != "below A1")
    throw Damaged(joined({"summary.json's ", path(where, f::card::cardClass), " names ", validUtf8(c.grade),
                          ", no card's class (A2, A1 or below A1)"}));
  const auto fill = card.find(f::card::fill);
  // Kept apart from the byte figures, since readFill is called either way. The output asks filled
  // before it shows anything of the fill.
  c.filled = fill != card.end() && !fill->is_null();
  readFill(card, c);
  countOf(card, where, f::card::kernelLines, kMostLinesOfTheCard, "no count of lines");
  c.stopped = flag(card, where, f::card::stopped);
  return c;
}

bool anyCard(const std::vector<ComparedSession>& sessions) {
  return std::any_of(sessions.begin(), sessions.end(), [](const ComparedSession& s) { return s.card.has_value(); });
}

std::string cardHeading(const std::vector<ComparedSession>& sessions) {
  if (!anyCard(sessions)) return "";
  std::string text;
  // The widths here and in cardCells must change together. The star takes its width from the int
  // argument ahead of the string.
  appendf(text, "%6s  %6s  %6s  %6s  %-8s  %-*s  ", "Seq W", "Seq R", "Rnd W", "Rnd R", "Class", wholeWidth(sessions),
          "Whole GB");
  return text;
}

std::string cardCells(const std::vector<ComparedSession>& sessions, const ComparedSession& s) {
  if (!anyCard(sessions)) return "";
  // A session without a card borrows this empty one, so each of its cells becomes a dash and the
  // columns after them stay in place.
  const ComparedCard none;
  const ComparedCard& c = s.card ? *s.card : none;
  std::string text;
  appendf(text, "%6s  %6s  %6s  %6s  %-8s  %-*s  ", cell(c.sequentialWrite, "%.1f").c_str(),
          cell(c.sequentialRead, "%.1f").c_str(), cell(c.randomWrite, "%.0f").c_str(), cell(c.randomRead, "%.0f").c_str(),
          c.grade.empty() ? "-" : c.grade.c_str(), wholeWidth(sessions), wholeOf(s).c_str());
  return text;
}

std::string cardNote(const std::vector<ComparedSession>& sessions) {
  if (!anyCard(sessions)) return "";
  return " Card: Seq W, Seq R: sequential write and read, MB/s; Rnd W, Rnd R: random 4 KiB write and read at\n"
         " queue depth 1, IOPS (the medians of the runs); Class: A2, A1 or below A1; Whole GB: the fill's\n"
         " gigabytes (10^9 bytes) read back whole, of those written.\n";
}

std::string cardCsvHeading(const std::vector<ComparedSession>& sessions) {
  if (!anyCard(sessions)) return "";
  return ",card_sequential_write_mb_s,card_sequential_read_mb_s,card_random_write_iops,card_random_read_iops,"
         "card_class,card_ok_bytes,card_written_bytes,card_genuine";
}

std::string cardCsvCells(const std::vector<ComparedSession>& sessions, const ComparedSession& s) {
  if (!anyCard(sessions)) return "";
  // One comma for each of the heading's eight columns; a column added there needs one more here,
  // or later cells shift left.
  if (!s.card) return ",,,,,,,,";
  // The last three cells stay empty without a fill, so "false" under card_genuine always comes
  // from a card that had one.
  const ComparedCard& c = *s.card;
  return joined({",", csvNumber(c.sequentialWrite, "%.2f"), ",", csvNumber(c.sequentialRead, "%.2f"), ",",
                 csvNumber(c.randomWrite, "%.2f"), ",", csvNumber(c.randomRead, "%.2f"), ",", c.grade, ",",
                 c.filled ? csvNumber(c.okBytes, "%.0f") : "", ",", c.filled ? csvNumber(c.writtenBytes, "%.0f") : "",
                 ",", c.filled ? (c.genuine ? "true" : "false") : ""});
}

namespace card_columns {

constexpr double kBarRow = 12;

// One row of the panel: a figure of every card session, or its fill.
struct CardRow {
  const char* name;
  // A pointer to the member, so one drawing loop serves all four speeds.
  std::optional<double> ComparedCard::*value;
  const char* unit;
  // None where the row has no such minimum to draw: sequential write has an A1 line alone,
  // sequential read neither.
  std::optional<double> a1, a2;
};

const CardRow kRows[] = {
    {card::kSequentialWrite, &ComparedCard::sequentialWrite, "MB/s", card::kA1SequentialWriteMBs, std::nullopt},
    {card::kSequentialRead, &ComparedCard::sequentialRead, "MB/s", std::nullopt, std::nullopt},
    {card::kRandomWrite, &ComparedCard::randomWrite, "IOPS", card::kA1RandomWriteIops, card::kA2RandomWriteIops},
    {card::kRandomRead, &ComparedCard::randomRead, "IOPS", card::kA1RandomReadIops, card::kA2RandomReadIops},
};

// Returns positions in the full session list, not a count of its own, so colourOf gives a session
// the same colour even when sessions before it have no card.
std::vector<std::size_t> carded(const std::vector<ComparedSession>& sessions) {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < sessions.size(); ++i)
    if (sessions[i].card) found.push_back(i);
  return found;
}

bool anyFill(const std::vector<ComparedSession>& sessions) {
  return std::any_of(sessions.begin(), sessions.end(),
                     [](const ComparedSession& s) { return s.card && s.card->filled && s.card->writtenBytes; });
}

// Three sessions make a row of 8 + 12 * 3 = 44. Bars start 5 below its top, so the last ends at
// 38.
double rowHeight(std::size_t bars) { return 8 + kBarRow * static_cast<double>(bars); }

}  // namespace card_columns

double cardPanelHeight(const std::vector<ComparedSession>& sessions) {
  const std::size_t bars = carded(sessions).size();
  if (bars == 0) return 0;
  // Must count rows as drawCardPanel does, the fill's included, or the panel and the space kept
  // for it disagree. Three sessions with a fill take 30 + 5 * 44 + 16 = 266.
  const double rows = static_cast<double>(std::size(kRows)) + (anyFill(sessions) ? 1 : 0);
  return 30 + rows * rowHeight(bars) + 16;
}

void drawCardPanel(SvgWriter& svg, const std::vector<ComparedSession>& sessions, double top,
                   const char* (*colourOf)(std::size_t)) {
  using namespace plot;
  const std::vector<std::size_t> bars = carded(sessions);
  if (bars.empty()) return;
  const bool fill = anyFill(sessions);
  const double row = rowHeight(bars.size());
  const double panelTop = top + 30;
  const double rows = static_cast<double>(std::size(kRows)) + (fill ? 1 : 0);
  svg.text(kLeft, panelTop - 8,
           "card checks: the class speeds' medians against the A1 and A2 minima" +
               std::string(fill ? "; the fill read back whole, of what was written" : ""),
           "start", 12, kInk);
  svg.rect(kLeft, panelTop, kRight - kLeft, rows * row, kPanel);
  const double barFrom = kLeft + 120, barTo = kRight - 180;
  // A session's words beside its bar: its label shortened as a name, the figure whole.
  auto words = [&](double y, std::size_t i, const std::string& figure, const char* colour) {
    // The space left between the bars' end and the drawing's right margin once the figure has its
    // share; the label is cut to fit it.
    const double room = kWidth - 10 - (barTo + 8) - textWidth(": " + figure, 10);
    svg.text(barTo + 8, y + kBarRow - 4, shortened(sessions[i].label, room, 10) + ": " + figure, "start", 10, colour);
  };
  auto bar = [&](double y, std::size_t i, double to, const std::string& figure, double opacity) {
    // At least one unit wide, so that a measured zero still leaves a mark, unlike a speed not
    // measured, which has words alone.
    svg.rect(barFrom, y, std::max(1.0, to - barFrom), kBarRow - 3, colourOf(i), opacity);
    words(y, i, figure, kInk);
  };
  double y = panelTop;
  for (const CardRow& figure : kRows) {
    // Starting from the minima keeps their lines on the scale even when every card is slower.
    double high = std::max(figure.a1.value_or(0), figure.a2.value_or(0));
    // The unary star binds before .*, so this opens the card first and then picks the row's
    // figure. Opening it unasked is sound because bars lists just the sessions that have one.
    for (std::size_t i : bars) high = std::max(high, (*sessions[i].card.*figure.value).value_or(0));
    // Each row has its own scale, as MB/s and IOPS don't compare. A highest figure of 4000 gives a
    // scale up to 4400; if all are zero it runs to 1, so its range is never empty.
    const Scale scale{0, high > 0 ? high * 1.1 : 1, barFrom, barTo, 1};
    svg.text(kLeft + 8, y + row / 2 + 4, figure.name, "start", 11, kInk);
    for (const auto& [minimum, name] : {std::pair{figure.a1, "A1"}, {figure.a2, "A2"}}) {
      if (!minimum) continue;
      svg.line(scale.at(*minimum), y + 2, scale.at(*minimum), y + row - 2, kBlack, 1, "3 2");
      svg.text(scale.at(*minimum) + 3, y + 9, name, "start", 9, kBlack);
    }
    double at = y + 5;
    for (std::size_t i : bars) {
      const auto value = *sessions[i].card.*figure.value;
      char said[48];
      if (value) {
        // 3950 reads "3950 IOPS", 89.44 reads "89.4 MB/s".
        std::snprintf(said, sizeof said, *value >= 100 ? "%.0f %s" : "%.1f %s", *value, figure.unit);
        bar(at, i, scale.at(*value), said, 0.85);
      } else {
        words(at, i, "not measured", "#888888");
      }
      // Advances for unmeasured sessions too, so each keeps the same place in every row.
      at += kBarRow;
    }
    y += row;
  }
  if (!fill) return;
  double most = 0;
  // The written bytes alone set the scale, since what read back whole can't exceed them.
  for (std::size_t i : bars) most = std::max(most, sessions[i].card->writtenBytes.value_or(0));
  const Scale scale{0, most > 0 ? most * 1.05 : 1, barFrom, barTo, 1};
  svg.text(kLeft + 8, y + row / 2 + 4, "read back whole", "start", 11, kInk);
  double at = y + 5;
  for (std::size_t i : bars) {
    const ComparedCard& c = *sessions[i].card;
    if (c.filled && c.writtenBytes) {
      // What was written, faint; what of it read back whole, over it.
      svg.rect(barFrom, at, std::max(1.0, scale.at(*c.writtenBytes) - barFrom), kBarRow - 3, colourOf(i), 0.25);
      char said[64];
      std::snprintf(said, sizeof said, "%.2f of %.2f GB%s", c.okBytes.value_or(0) / 1e9, *c.writtenBytes / 1e9,
                    c.stopped ? " (stopped)" : "");
      // Drawn after the faint bar so that it lies on top: the faint part still showing is what was
      // written but not read back whole.
      bar(at, i, scale.at(c.okBytes.value_or(0)), said, 0.85);
    } else {
      words(at, i, "no fill", "#888888");
    }
    at += kBarRow;
  }
}

}  // namespace boardsuite
