// report.svg's card panels, under the time axis, since neither is drawn against time: the
// fill's write and read speed by the gigabyte done, where a card's cache running out or a
// worn region shows as a step down, with the first block not read back whole marked; and
// the class speeds, each figure's median with its runs' least to most against the A1 and
// A2 minima.
#include "report/report_picture.h"

#include "card_lines.h"
#include "judge/card_verdict.h"

#include <cmath>
#include <cstdio>

namespace boardsuite::report_picture {

// Named apart: the unity build shares one file's unnamed namespace with its neighbours'.
namespace card_panels {

constexpr double kFillPlot = 140;
constexpr double kClassRow = 26;
constexpr double kNothingPanel = 30;
constexpr const char* kWriteColour = kOrange;
constexpr const char* kReadColour = kBlue;
constexpr const char* kBelowColour = "#b42318";

// Gigabytes are 10^9 bytes here, as a card's label counts them.
std::string bytesText(std::uint64_t bytes) {
  char text[32];
  if (bytes >= 1000000000ULL)
    std::snprintf(text, sizeof text, "%.2f GB", bytes / 1e9);
  else if (bytes >= 1000000ULL)
    std::snprintf(text, sizeof text, "%.2f MB", bytes / 1e6);
  else if (bytes >= 1000ULL)
    std::snprintf(text, sizeof text, "%.2f kB", bytes / 1e3);
  else
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  return text;
}

std::string figureText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, value >= 100 ? "%.0f" : "%.1f", value);
  return text;
}

std::optional<double> medianOf(const CardFigure& figure) {
  return figure.median ? figure.median : median(figure.runs);
}

const CardFigure* figureNamed(const CardRecord& card, const char* name) {
  for (const CardFigure& figure : card.figures)
    if (figure.name == name) return &figure;
  return nullptr;
}

// A figure's minima, for its marks and its word: the random figures have an A1 and an A2
// minimum, the sequential write one for both, the sequential read none.
struct Minima {
  std::optional<double> a1, a2;
};

Minima minimaOf(const std::string& name) {
  if (name == card::kRandomRead) return {card::kA1RandomReadIops, card::kA2RandomReadIops};
  if (name == card::kRandomWrite) return {card::kA1RandomWriteIops, card::kA2RandomWriteIops};
  if (name == card::kSequentialWrite) return {card::kA1SequentialWriteMBs, std::nullopt};
  return {};
}

// "A2", "A1" or "below A1" for one figure against its minima; empty where it has none.
std::string classWord(const std::string& name, double value) {
  const Minima minima = minimaOf(name);
  if (!minima.a1) return "";
  if (value < *minima.a1) return "below A1";
  return minima.a2 && value >= *minima.a2 ? "A2" : "A1";
}

std::uint64_t writtenOf(const CardRecord& card) {
  if (card.writtenBytes > 0) return card.writtenBytes;
  return card.writeSteps.empty() ? 0 : card.writeSteps.back().bytes;
}

// What the fill found, for the panel's heading.
std::string fillHeading(const CardRecord& card) {
  const std::uint64_t written = writtenOf(card);
  const std::uint64_t ok = card.okBlocks * card::kBlockBytes;
  std::string text = "card fill: ";
  if (!card.blocksCounted) {
    text += bytesText(written) + " written";
    if (!card.readSteps.empty()) text += ", " + bytesText(card.readSteps.back().bytes) + " read back";
  } else if (ok == written && card.changedBlocks + card.corruptedBlocks + card.overwrittenBlocks + card.unreadableBlocks == 0) {
    text += bytesText(written) + " written and read back whole";
  } else {
    text += bytesText(ok) + " of " + bytesText(written) + " read back whole";
    const std::pair<const char*, std::uint64_t> classes[] = {{"changed", card.changedBlocks},
                                                             {"corrupted", card.corruptedBlocks},
                                                             {"overwritten", card.overwrittenBlocks},
                                                             {"unreadable", card.unreadableBlocks}};
    for (const auto& [name, blocks] : classes)
      if (blocks > 0) text += std::string(", ") + name + " " + bytesText(blocks * card::kBlockBytes);
  }
  if (card.stopped) text += " (stopped)";
  return text;
}

// The step's speeds as a stair: each held from the step before's end to its own.
void drawSteps(SvgWriter& svg, const std::vector<CardFillStep>& steps, const Scale& bytes, const Scale& speed,
               const char* colour) {
  Points stair;
  double from = 0;
  for (const CardFillStep& step : steps) {
    const double to = step.bytes / 1e9;
    stair.add(bytes.at(from), speed.at(step.mbPerSecond));
    stair.add(bytes.at(to), speed.at(step.mbPerSecond));
    from = to;
  }
  if (!stair.empty()) svg.polyline(stair.text(), colour, 2);
}

}  // namespace card_panels

using namespace card_panels;

bool ReportPicture::cardFill() const {
  const auto& card = report_.record.card;
  return card && (card->filled || !card->writeSteps.empty());
}

bool ReportPicture::cardSpeeds() const {
  const auto& card = report_.record.card;
  return card && !card->figures.empty();
}

double ReportPicture::cardHeight() const {
  if (!report_.record.card) return 0;
  double height = 0;
  if (cardFill()) height += 22 + kFillPlot + 44;
  if (cardSpeeds()) height += 22 + static_cast<double>(report_.record.card->figures.size()) * kClassRow + 28;
  return height > 0 ? height : 22 + kNothingPanel + 14;
}

void ReportPicture::cardPanels(SvgWriter& svg, double top) const {
  if (!report_.record.card) return;
  const CardRecord& card = *report_.record.card;
  if (cardFill()) {
    fillPanel(svg, top + 22);
    top += 22 + kFillPlot + 44;
  }
  if (cardSpeeds()) classPanel(svg, top + 22);
  if (cardFill() || cardSpeeds()) return;
  svg.rect(kLeft, top + 22, kRight - kLeft, kNothingPanel, kPanel);
  const std::string said = card.refused.empty() ? std::string("card check: nothing measured")
                                                : "card check refused: " + card.refused;
  svg.text((kLeft + kRight) / 2, top + 22 + kNothingPanel / 2 + 4, shortened(said, kRight - kLeft - 20, 12, true),
           "middle", 12, "#888888");
}

void ReportPicture::fillPanel(SvgWriter& svg, double top) const {
  const CardRecord& card = *report_.record.card;
  const double bottom = top + kFillPlot;
  svg.rect(kLeft, top, kRight - kLeft, kFillPlot, kPanel);
  const std::string heading = fillHeading(card);
  svg.text(kLeft, top - 7, heading, "start", 12, kInk);
  LegendRow legend{svg, kLeft + textWidth(heading, 12) + 24, top - 7};
  legend.line(kWriteColour, "write");
  legend.line(kReadColour, "read");

  // The axis reaches the plan's end: a fill that ended early shows where it stopped.
  double most = std::max(card.plannedBytes, writtenOf(card)) / 1e9;
  double fastest = 0;
  for (const auto* steps : {&card.writeSteps, &card.readSteps})
    for (const CardFillStep& step : *steps) {
      most = std::max(most, step.bytes / 1e9);
      if (std::isfinite(step.mbPerSecond)) fastest = std::max(fastest, step.mbPerSecond);
    }
  const Scale bytes = valueScale(0, most, kLeft, kRight, true);
  for (double value : bytes.ticks()) {
    const double at = bytes.at(value);
    svg.line(at, top, at, bottom, kGrid);
    svg.line(at, bottom, at, bottom + 5, kInk);
    svg.text(at, bottom + 18, tickText(value, bytes.step), "middle", 11, kInk);
  }
  svg.line(kLeft, bottom, kRight, bottom, kInk);
  svg.text((kLeft + kRight) / 2, bottom + 36, "gigabytes of the fill done (GB: 10^9 bytes)", "middle", 12, kInk);
  if (card.writeSteps.empty() && card.readSteps.empty()) {
    svg.text((kLeft + kRight) / 2, (top + bottom) / 2, "no gigabyte of the fill was done", "middle", 13, "#888888");
    return;
  }
  // From zero: a cache that runs out halves the speed, and should look it. Room above the
  // fastest for the marks' words.
  const Scale speed = valueScale(0, fastest * 1.3, bottom, top, true);
  valueAxis(svg, speed, kLeft, kLeft, kRight, true, "MB/s", kInk, true);
  drawSteps(svg, card.writeSteps, bytes, speed, kWriteColour);
  drawSteps(svg, card.readSteps, bytes, speed, kReadColour);

  // A mark's words beside it, on the side with room.
  auto mark = [&](double gigabytes, double y, const std::string& words, const char* colour) {
    const double at = bytes.at(gigabytes);
    svg.line(at, top, at, bottom, colour, 1.5, "5 3");
    const bool left = at > (kLeft + kRight) / 2;
    const double room = left ? at - kLeft - 8 : kRight - at - 8;
    svg.text(left ? at - 4 : at + 4, y, shortened(words, room, 11, true), left ? "end" : "start", 11, colour);
  };
  if (card.firstFailedBytes) {
    const double at = *card.firstFailedBytes / 1e9;
    mark(at, top + 14, "first block not whole at " + bytesText(*card.firstFailedBytes), kBelowColour);
    if (card.wrapsBytes)
      svg.text(bytes.at(at) + (bytes.at(at) > (kLeft + kRight) / 2 ? -4 : 4), top + 28,
               "on from here, blocks hold data written " + bytesText(*card.wrapsBytes) + " later",
               bytes.at(at) > (kLeft + kRight) / 2 ? "end" : "start", 11, kBelowColour);
  }
  if (!card.writeEnded.empty())
    mark(writtenOf(card) / 1e9, bottom - 8, "write ended: " + card.writeEnded, kInk);
}

void ReportPicture::classPanel(SvgWriter& svg, double top) const {
  const CardRecord& card = *report_.record.card;
  const double height = static_cast<double>(card.figures.size()) * kClassRow;
  svg.rect(kLeft, top, kRight - kLeft, height, kPanel);
  std::size_t runs = 0;
  for (const CardFigure& figure : card.figures) runs = std::max(runs, figure.runs.size());
  const std::string grade = boardsuite::cardClass(card).value_or("");
  std::string heading = "card class speeds";
  if (!grade.empty()) heading += ": class " + grade;
  heading += " (median of " + std::to_string(runs) + (runs == 1 ? " run" : " runs") + ", least to most)";
  svg.text(kLeft, top - 7, shortened(heading, kRight - kLeft, 12, true), "start", 12,
           grade == "below A1" ? kBelowColour : kInk);
  // How the figures were taken, under the panel.
  std::string how = "random: 4 KiB at queue depth 1";
  if (card.direct) how += *card.direct ? "; direct I/O" : "; buffered, synced with fdatasync, pages dropped";
  if (card.speedFileBytes > 0)
    how += "; on a file of " + bytesText(card.speedFileBytes) + (card.speedFileShort ? " (the free space is short)" : "");
  svg.text(kLeft, top + height + 12, shortened(how, kRight - kLeft, 10, true), "start", 10, "#666666");

  // Each figure on its own scale from zero, reaching its minima: MB/s and IOPS share none.
  const double barFrom = kLeft + 130, barTo = kRight - 250;
  double y = top;
  for (const CardFigure& figure : card.figures) {
    const double middle = y + kClassRow / 2;
    svg.text(kLeft + 8, middle + 4, figure.name, "start", 11, kInk);
    const auto value = medianOf(figure);
    const Minima minima = minimaOf(figure.name);
    double high = std::max({value.value_or(0), figure.max.value_or(0), minima.a1.value_or(0), minima.a2.value_or(0)});
    for (double run : figure.runs) high = std::max(high, run);
    const Scale scale{0, high > 0 && std::isfinite(high) ? high * 1.1 : 1, barFrom, barTo, 1};
    for (const auto& [minimum, name] : {std::pair{minima.a1, "A1"}, {minima.a2, "A2"}}) {
      if (!minimum) continue;
      const double at = scale.at(*minimum);
      svg.line(at, y + 4, at, y + kClassRow - 2, kBlack, 1, "3 2");
      svg.text(at + 3, y + 10, name, "start", 9, kBlack);
    }
    if (!value) {
      svg.text(barFrom + 4, middle + 4, "not measured", "start", 11, "#888888");
      y += kClassRow;
      continue;
    }
    const std::string word = classWord(figure.name, *value);
    const char* colour = word == "below A1" ? kBelowColour : kGreen;
    svg.rect(barFrom, middle - 5, std::max(1.0, scale.at(*value) - barFrom), 10, minima.a1 ? colour : kSkyBlue, 0.7);
    const double least = figure.min.value_or(*value), most = figure.max.value_or(*value);
    if (most > least) {
      svg.line(scale.at(least), middle, scale.at(most), middle, kBlack, 1.5);
      for (double end : {least, most}) svg.line(scale.at(end), middle - 4, scale.at(end), middle + 4, kBlack, 1.5);
    }
    std::string said = figureText(*value) + " " + figure.unit;
    if (figure.min && figure.max) said += " (" + figureText(*figure.min) + " to " + figureText(*figure.max) + ")";
    if (!word.empty()) said += ": " + word;
    svg.text(barTo + 10, middle + 4, said, "start", 11, word == "below A1" ? kBelowColour : kInk);
    y += kClassRow;
  }
}

}  // namespace boardsuite::report_picture
