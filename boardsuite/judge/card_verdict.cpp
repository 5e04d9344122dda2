/*
 * Turns the record of a card check into a speed class, failures, notes and the lines that tell of
 * it. The medians are held against one table of minima, which the class and the wording both walk,
 * so the two agree. The block counts are worded in one place, cardFillWords, whose text is printed
 * by cardLines and, without its first word, given as the failure. The kernel's lines are picked
 * out by cardKernelLines and handed to cardLines by the caller. Nothing here changes the record or
 * keeps state between calls.
 */
#include "judge/card_verdict.h"

#include "card_lines.h"
#include "judge/card_log.h"
#include "programs/result_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace boardsuite {

namespace {

constexpr double kGB = 1e9;

// "29.46 GB"; a test's small card in MB, and bytes below that.
std::string sizeWords(std::uint64_t bytes) {
  char text[48];
  // GB starts at a tenth: 100000000 bytes is "0.10 GB", 50000000 is "50.00 MB", 999999 stays in
  // bytes.
  if (bytes >= kGB / 10)
    std::snprintf(text, sizeof text, "%.2f GB", static_cast<double>(bytes) / kGB);
  else if (bytes >= 1000000)
    std::snprintf(text, sizeof text, "%.2f MB", static_cast<double>(bytes) / 1e6);
  else
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  return text;
}

// "about 8 GB": whole gigabytes, a small card's whole megabytes.
std::string roundWords(std::uint64_t bytes) {
  char text[48];
  // Changes to MB below one whole gigabyte, unlike sizeWords, as a rounded small card could read
  // "0 GB": 7810000000 gives "8 GB", 300000000 gives "300 MB".
  if (bytes >= kGB)
    std::snprintf(text, sizeof text, "%.0f GB", static_cast<double>(bytes) / kGB);
  else
    std::snprintf(text, sizeof text, "%.0f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

std::string figureValue(double value, const std::string& unit) {
  char text[48];
  // IOPS as a whole number, any other unit with one decimal: 14.23 gives "14.2 MB/s". Both formats
  // take the same arguments in the same order.
  std::snprintf(text, sizeof text, unit == "IOPS" ? "%.0f %s" : "%.1f %s", value, unit.c_str());
  return text;
}

// "13.9 to 14.5 MB/s".
std::string rangeWords(double least, double most, const std::string& unit) {
  const std::string high = figureValue(most, unit);
  const std::string low = figureValue(least, unit);
  // The low figure loses its unit at its first space, so that the unit is said once, after the
  // high one.
  return low.substr(0, low.find(' ')) + " to " + high;
}

std::string blocksWords(std::uint64_t blocks) {
  return std::to_string(blocks * card::kBlockBytes) + " bytes (" + std::to_string(blocks) +
         (blocks == 1 ? " block)" : " blocks)");
}

struct Minimum {
  const char* name;
  double a1;
  double a2;
};
// The figures that decide the class, in the order they are told. Sequential write has the same
// minimum in both columns, so it can rule a card out but never tell A2 from A1; sequential read is
// not here and so has no say.
constexpr Minimum kMinima[] = {{card::kSequentialWrite, card::kA1SequentialWriteMBs, card::kA1SequentialWriteMBs},
                               {card::kRandomWrite, card::kA1RandomWriteIops, card::kA2RandomWriteIops},
                               {card::kRandomRead, card::kA1RandomReadIops, card::kA2RandomReadIops}};

// The figure against its minima: "(A1 needs 500: below A1)", "(A1 needs 500)", "(A2 needs 2000)".
std::string againstMinima(const Minimum& minimum, double value, const std::string& cls) {
  char text[64];
  // With minima of 500 and 2000, 213 is below A1, 700 is told against 500 and 2100 against 2000.
  // Where both minima are equal the figure can't say which class it meets, so the class of the
  // whole card decides the wording.
  if (value < minimum.a1)
    std::snprintf(text, sizeof text, "(A1 needs %.0f: below A1)", minimum.a1);
  else if (value >= minimum.a2 && (minimum.a2 > minimum.a1 || cls == "A2"))
    std::snprintf(text, sizeof text, "(A2 needs %.0f)", minimum.a2);
  else
    std::snprintf(text, sizeof text, "(A1 needs %.0f)", minimum.a1);
  return text;
}

// The figures below A1, each against its minimum: "random write 213 IOPS (A1 needs 500)".
std::string belowA1Words(const CardRecord& card) {
  std::string words;
  for (const Minimum& minimum : kMinima) {
    const auto median = cardMedian(card, minimum.name);
    // A figure not measured is left out, not counted as below.
    if (!median || *median >= minimum.a1) continue;
    char needs[32];
    std::snprintf(needs, sizeof needs, " (A1 needs %.0f)", minimum.a1);
    // The result is used without a test against end: cardMedian gave a value, so a figure of this
    // name exists.
    const CardFigure& figure = *std::find_if(card.figures.begin(), card.figures.end(),
                                             [&](const CardFigure& f) { return f.name == minimum.name; });
    words += (words.empty() ? "" : ", ") + std::string(minimum.name) + " " + figureValue(*median, figure.unit) + needs;
  }
  return words;
}

// The device's name, and the disk it is a partition of ("mmcblk0p2": mmcblk0; "sda1": sda).
std::vector<std::string> deviceNames(const std::string& device) {
  // "0:52" has no name after it: the list is empty, and no kernel line can then be matched to the
  // device.
  const std::size_t space = device.find(' ');
  if (space == std::string::npos) return {};
  const std::string name = device.substr(space + 1);
  std::vector<std::string> names = {name};
  // Ends at the first of the trailing digits: 8 in "mmcblk0p2", 3 in "sda1", the full length where
  // there are none.
  std::size_t digits = name.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
  if (digits == name.size() || digits == 0) return names;
  // The p parts disk from partition only after a digit: "mmcblk0p2" gives "mmcblk0", while "loop1"
  // keeps its one name. Plain digits are cut for the listed disk names only, or "mmcblk0" would
  // become "mmcblk".
  if (name[digits - 1] == 'p' && digits >= 2 && std::isdigit(static_cast<unsigned char>(name[digits - 2])))
    names.push_back(name.substr(0, digits - 1));
  else if (startsWith(name, "sd") || startsWith(name, "hd") || startsWith(name, "vd") || startsWith(name, "xvd"))
    names.push_back(name.substr(0, digits));
  return names;
}

// The name as a word of the text: "loop1" is not in "loop10".
bool names(const std::string& text, const std::string& name) {
  // A hit inside a longer word doesn't end the search; the name may stand alone further on.
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    // Only letters and digits make a word longer, so "mmcblk0" is found in "mmcblk0: error" but
    // not in "mmcblk0p2", and the partition has to be searched for by its own name.
    const bool startOk = at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]));
    const std::size_t end = at + name.size();
    const bool endOk = end >= text.size() || !std::isalnum(static_cast<unsigned char>(text[end]));
    if (startOk && endOk) return true;
  }
  return false;
}

// Bytes over time, not the mean of the speeds: 1 GB at 20 MB/s and 1 GB at 10 MB/s take 50 and 100
// seconds, so 2000 MB in 150 seconds is 13.3 MB/s, not 15. Gives 0 where no step has a speed.
double overallMBs(const std::vector<CardFillStep>& steps) {
  double seconds = 0;
  std::uint64_t before = 0;
  for (const CardFillStep& step : steps) {
    if (step.mbPerSecond > 0) seconds += static_cast<double>(step.bytes - std::min(before, step.bytes)) / 1e6 / step.mbPerSecond;
    before = step.bytes;
  }
  return seconds > 0 && !steps.empty() ? static_cast<double>(steps.back().bytes) / 1e6 / seconds : 0;
}

// "write 21.3 MB/s, slowest 12.0 MB/s in the step to 3.22 GB".
std::string stepsWords(const char* what, const std::vector<CardFillStep>& steps) {
  char text[160];
  // The steps must not be empty, as the last one and the slowest are read below; cardLines asks
  // first. Of equally slow steps the earliest is named.
  const auto slowest = std::min_element(steps.begin(), steps.end(), [](const CardFillStep& a, const CardFillStep& b) {
    return a.mbPerSecond < b.mbPerSecond;
  });
  std::snprintf(text, sizeof text, "%s %.1f MB/s over %s", what, overallMBs(steps), sizeWords(steps.back().bytes).c_str());
  std::string words = text;
  // With a single step the slowest would only repeat the overall speed.
  if (steps.size() > 1) {
    std::snprintf(text, sizeof text, ", slowest %.1f MB/s in the step to %s", slowest->mbPerSecond,
                  sizeWords(slowest->bytes).c_str());
    words += text;
  }
  return words;
}

}  // namespace

// None also for a figure whose runs were read but whose median line never came, as in a check
// stopped among its runs.
std::optional<double> cardMedian(const CardRecord& card, const std::string& name) {
  for (const CardFigure& figure : card.figures)
    if (figure.name == name) return figure.median;
  return std::nullopt;
}

// One missing median leaves the class open, whatever the others say. Each class needs all three
// figures, so a card with two of them at A2 and one only at A1 is A1.
std::optional<std::string> cardClass(const CardRecord& card) {
  bool a1 = true, a2 = true;
  for (const Minimum& minimum : kMinima) {
    const auto median = cardMedian(card, minimum.name);
    if (!median) return std::nullopt;
    a1 = a1 && *median >= minimum.a1;
    a2 = a2 && *median >= minimum.a2;
  }
  return a2 ? "A2" : a1 ? "A1" : "below A1";
}

std::optional<std::uint64_t> cardHoldsBytes(const CardRecord& card) {
  if (!card.wrapsBytes) return std::nullopt;
  // What the card held before the fill, 0 where the sizes contradict each other, as the unsigned
  // difference would wrap. With 7.5 GB to the wrap, a card of 32 GB and 31.5 GB free, 0.5 GB was
  // used and the card holds 8 GB.
  const std::uint64_t used = card.cardBytes > card.freeBytes ? card.cardBytes - card.freeBytes : 0;
  return *card.wrapsBytes + used;
}

// The text for a card not whole must start with "FAIL: ", as cardFailures cuts those six
// characters off.
std::string cardFillWords(const CardRecord& card) {
  if (!card.blocksCounted) return "";
  const std::uint64_t blocks =
      card.okBlocks + card.changedBlocks + card.corruptedBlocks + card.overwrittenBlocks + card.unreadableBlocks;
  const std::uint64_t read = blocks * card::kBlockBytes;
  // A stop ends the read where it was: what was read so far says nothing of the rest.
  if (cardWhole(card) && card.stopped)
    return blocks == 0 ? "" : "whole so far: " + sizeWords(read) + " read back whole when it was stopped";
  // Reached only where the check was not stopped: the branch above has to come first, or a partial
  // read would be called genuine.
  if (cardWhole(card)) return "genuine: " + sizeWords(read) + " written and read back whole";
  std::string words = "FAIL: " + sizeWords(card.okBlocks * card::kBlockBytes) + " of " + sizeWords(read) +
                      " read back whole";
  // A known wrap explains the failure better than a bare position, so the first bad block is told
  // by itself only without one.
  if (const auto holds = cardHoldsBytes(card)) {
    // A card whose addresses wrap over the start gives later data back from the fill's
    // very first block: "from 0 B" would read as nothing at all.
    const std::uint64_t first = card.firstFailedBytes.value_or(0);
    words += "; from " + (first == 0 ? std::string("the fill's start") : sizeWords(first)) + " on, " +
             sizeWords(card.overwrittenBlocks * card::kBlockBytes) + " of blocks hold data written " +
             sizeWords(*card.wrapsBytes) + " later (the card holds about " + roundWords(*holds) + " and reports " +
             roundWords(card.cardBytes) + ")";
  } else if (card.firstFailedBytes) {
    words += "; the first block not whole at " + sizeWords(*card.firstFailedBytes) + " of the fill";
  }
  return words;
}

// Both ends of the time span count, and a to below 0 leaves it open. A line that names both the
// partition and its disk is taken once.
std::vector<kernel_log::Line> cardKernelLines(const kernel_log::Seen& seen, const std::string& device, double from,
                                              double to) {
  std::vector<kernel_log::Line> found;
  const std::vector<std::string> all = deviceNames(device);
  if (!seen.read || all.empty()) return found;
  for (const kernel_log::ClassSeen& cls : seen.classes)
    for (const kernel_log::Line& line : cls.lines)
      if (line.at >= from && (to < 0 || line.at <= to) &&
          std::any_of(all.begin(), all.end(), [&](const std::string& name) { return names(line.text, name); }))
        found.push_back(line);
  // The lines were gathered class by class; cardLines quotes the front one as the first, so they
  // have to be in order of time.
  std::sort(found.begin(), found.end(),
            [](const kernel_log::Line& a, const kernel_log::Line& b) { return a.at < b.at; });
  return found;
}

std::vector<kernel_log::Line> cardKernelLines(const SessionReport& report) {
  if (!report.record.card) return {};
  // The first started copy with the card load sets the span, widened by a second at each end. A
  // copy without an end passes -1 on as it is: adding the second would make it 0, a real limit
  // that shuts out every later line.
  for (const CopyRecord& copy : report.record.copies)
    if (copy.run.load == "card" && copy.started)
      return cardKernelLines(report.record.kernel, report.record.card->device, copy.startedAt - 1,
                             copy.endedAt < 0 ? -1 : copy.endedAt + 1);
  return {};
}

std::vector<std::string> cardLines(const CardRecord& card, const std::vector<kernel_log::Line>& kernel,
                                   bool kernelRead, const std::string& kernelNotRead) {
  std::vector<std::string> lines;
  // Without the title line nothing else in the record has a meaning, so this one line stands for
  // the block.
  if (!card.started) return {"the check wrote nothing of itself"};
  lines.push_back(card.folder + (card.device.empty() ? "" : " on device " + card.device));
  if (!card.removedStale.empty()) lines.push_back("removed first: " + card.removedStale);
  if (!card.refused.empty()) lines.push_back("refused: " + card.refused);
  // No line where the log never said whether direct I/O was used.
  if (card.direct) {
    lines.push_back(*card.direct ? "direct I/O (O_DIRECT): the page cache served no figure"
                                 : std::string("direct I/O ") + card::kDirectRefused);
  }

  if (!card.figures.empty()) {
    const auto cls = cardClass(card);
    std::string speeds;
    for (const Minimum& minimum : kMinima) {
      const auto median = cardMedian(card, minimum.name);
      if (!median) continue;
      // The name is made a string so that the texts are compared, not the pointers.
      const std::string unit = minimum.name == std::string(card::kSequentialWrite) ? "MB/s" : "IOPS";
      speeds += (speeds.empty() ? "" : "; ") + std::string(minimum.name) + " " + figureValue(*median, unit) + " " +
                againstMinima(minimum, *median, cls.value_or(""));
    }
    if (!speeds.empty()) lines.push_back(speeds);
    std::string about = cls ? "class " + *cls : std::string("class not measured");
    if (const auto read = cardMedian(card, card::kSequentialRead)) about += "; sequential read " + figureValue(*read, "MB/s");
    // The largest count among the figures: where a check ended early, some may have fewer runs
    // than the line says.
    std::size_t runs = 0;
    for (const CardFigure& figure : card.figures) runs = std::max(runs, figure.runs.size());
    about += "; each the median of " + std::to_string(runs) + (runs == 1 ? " run" : " runs") +
             ", random 4 KiB at queue depth 1 (pread, pwrite), sequential 4 MiB, on a test file of " +
             sizeWords(card.speedFileBytes) + (card.speedFileShort ? card::kSpeedShort : "");
    lines.push_back(about);
    std::string range;
    for (const CardFigure& figure : card.figures)
      if (figure.min && figure.max)
        range += (range.empty() ? "" : ", ") + figure.name + " " + rangeWords(*figure.min, *figure.max, figure.unit);
    if (!range.empty()) lines.push_back("the runs from min to max: " + range);
  }

  if (card.filled) {
    std::string plan = "the fill: " + sizeWords(card.plannedBytes) + " in " + std::to_string(card.plannedFiles) +
                       (card.plannedFiles == 1 ? " file" : " files") + " of the " + sizeWords(card.freeBytes) +
                       " free on a card of " + sizeWords(card.cardBytes);
    // The log's plan gives either a limit or a margin, and the other stays 0.
    if (card.limitBytes > 0)
      plan += " (--fill-limit " + sizeWords(card.limitBytes) + ")";
    else
      plan += " (" + sizeWords(card.marginBytes) + " left free as a margin)";
    lines.push_back(plan);
    if (!card.writeEnded.empty())
      lines.push_back("the fill's write ended at " + sizeWords(card.writtenBytes) + ": " + card.writeEnded +
                      "; what was written is read back");
    const std::string words = cardFillWords(card);
    // Empty where no blocks were counted, or where a stop came before the first one was; the steps
    // then tell how far the read got.
    if (!words.empty()) {
      lines.push_back(words);
      lines.push_back("blocks read back: ok " + blocksWords(card.okBlocks) + ", changed " +
                      blocksWords(card.changedBlocks) + ", corrupted " + blocksWords(card.corruptedBlocks) +
                      ", overwritten " + blocksWords(card.overwrittenBlocks) + ", unreadable " +
                      blocksWords(card.unreadableBlocks));
      if (card.unreadableBlocks > 0)
        lines.push_back(blocksWords(card.unreadableBlocks) +
                        " unreadable: the card's reads failed (an I/O error), the check went on past them");
      if (card.changedBlocks > 0)
        lines.push_back(blocksWords(card.changedBlocks) + " changed: a few bits differ from what was written");
      if (card.corruptedBlocks > 0)
        lines.push_back(blocksWords(card.corruptedBlocks) + " corrupted: they hold no block of this fill");
      if (card.overwrittenBlocks > 0)
        lines.push_back(blocksWords(card.overwrittenBlocks) +
                        " overwritten: each holds a whole block of this fill from another position, written later");
    } else {
      // Steps hold running totals, so the last one is all that the steps show as read back.
      const std::uint64_t read = card.readSteps.empty() ? 0 : card.readSteps.back().bytes;
      lines.push_back("not all read back: " + sizeWords(card.writtenBytes) + " written, " + sizeWords(read) +
                      " read back" + (card.stopped ? " when it was stopped" : ""));
    }
    std::string speeds;
    if (!card.writeSteps.empty()) speeds = stepsWords("write", card.writeSteps);
    if (!card.readSteps.empty()) speeds += (speeds.empty() ? "" : "; ") + stepsWords("read", card.readSteps);
    if (!speeds.empty()) lines.push_back("the fill's " + speeds);
  }
  if (!card.files.empty()) lines.push_back("files " + card.files);
  if (card.stopped) lines.push_back("stopped by a signal: what was checked so far is above");

  // The front name is the device itself, with its disk, if any, after it.
  const std::vector<std::string> all = deviceNames(card.device);
  const std::string device = all.empty() ? "the card's device" : all.front();
  // Asked before the list is looked at: an empty list means a quiet kernel only where the log was
  // read.
  if (!kernelRead) {
    lines.push_back("the kernel's log not read: " + kernelNotRead);
  } else if (kernel.empty()) {
    lines.push_back("the kernel logged nothing about " + device + " during the check");
  } else {
    std::string text = kernel.front().text;
    // Keeps a long kernel message from swamping the block: 200 bytes of it, then dots.
    if (text.size() > 200) text = text.substr(0, 200) + "...";
    lines.push_back("the kernel logged " + std::to_string(kernel.size()) + (kernel.size() == 1 ? " line" : " lines") +
                    " about " + device + " during the check, the first at " + minutesText(kernel.front().at) + ": " +
                    text);
  }
  return lines;
}

std::vector<std::string> cardFailures(const CardRecord& card, bool failOnClass) {
  std::vector<std::string> failures;
  // Counted and not whole is the one case in which cardFillWords starts with "FAIL: ", so the six
  // characters cut here are that word, its colon and the space.
  if (card.blocksCounted && !cardWhole(card)) failures.push_back("the card: " + cardFillWords(card).substr(6));
  // An unmeasured class is an empty optional and equals no text, so a fill-only check can't fail
  // on its class.
  if (failOnClass && cardClass(card) == std::optional<std::string>("below A1"))
    failures.push_back("--fail-on card-class: the card is below A1: " + belowA1Words(card));
  return failures;
}

std::vector<std::string> cardNotes(const CardRecord& card, bool failOnClass) {
  // The opposite condition to the one in cardFailures: a slow card is either a failure or a note,
  // never both.
  if (failOnClass || cardClass(card) != std::optional<std::string>("below A1")) return {};
  return {"the card is below A1: " + belowA1Words(card) + " (--fail-on card-class fails the session on it)"};
}

}  // namespace boardsuite
