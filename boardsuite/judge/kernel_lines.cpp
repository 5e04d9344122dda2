/*
 * Turns the classes of kernel lines seen into words for the console, the failures and the notes.
 * All three build on kernelClassWords, which tells a class's count, its moments and its first
 * line. Request::failOnKernel splits the classes: a gated one becomes a failure, while storage,
 * memory and processor become notes when not gated. The notes also compare the kernel's
 * under-voltage with the firmware's flags, so the report's record, phases and request must be set
 * before they are asked for.
 */
#include "judge/kernel_lines.h"

#include "judge/outcome.h"
#include "programs/result_text.h"

namespace boardsuite {

using kernel_log::Class;

namespace {

// The console's and the verdict's share of a line: summary.json keeps it whole.
constexpr std::size_t kMostWordsOfALine = 200;

std::string shortened(const std::string& text) {
  if (text.size() <= kMostWordsOfALine) return text;
  // Steps back over UTF-8 continuation bytes so that no character is split: if byte 200 is the
  // second of a two-byte character, the cut moves to 199 and the whole character goes. The dots
  // come on top of the limit.
  std::size_t end = kMostWordsOfALine;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
  return text.substr(0, end) + "...";
}

}  // namespace

// The callers here ask only for a class with a count above 0, as its first and last moments are
// used unchecked. In a range the clock is named once, after the second moment.
std::string kernelClassWords(const kernel_log::Seen& seen, Class c, const Phases& phases) {
  const kernel_log::ClassSeen& lines = seen.of(c);
  std::string words = std::string(kernel_log::className(c)) + " " + std::to_string(lines.count) +
                      (lines.count == 1 ? " line at " + momentText(phases, lines.first, true)
                                        : " lines from " + momentText(phases, lines.first) + " to " +
                                              momentText(phases, lines.last, true));
  // The count does not promise a kept line, so the text is added only where there is one.
  if (!lines.lines.empty()) words += ": " + shortened(lines.lines.front().text);
  return words;
}

std::vector<std::string> kernelLines(const kernel_log::Seen& seen, const Phases& phases) {
  // An unread log must not come out as "nothing reported".
  if (!seen.read) return {"not read: " + seen.notRead};
  std::vector<std::string> lines;
  for (const Class c : kernel_log::kAllClasses)
    if (seen.of(c).count > 0) lines.push_back(kernelClassWords(seen, c, phases));
  if (lines.empty()) lines.push_back("nothing reported");
  return lines;
}

std::vector<std::string> kernelFailures(const SessionReport& report) {
  const unsigned gated = report.request.failOnKernel;
  const kernel_log::Seen& seen = report.record.kernel;
  std::vector<std::string> failures;
  // Without a gated class, even a log that could not be read fails nothing.
  if (gated == 0) return failures;
  if (!seen.read) {
    // A session that was interrupted or never reached its load is not failed for an unread log as
    // well.
    if (report.phases.loadBegan && !report.record.interrupted)
      failures.push_back("--fail-on kernel: the kernel's log could not be read: " + seen.notRead);
    return failures;
  }
  for (const Class c : kernel_log::kAllClasses)
    if ((gated & kernelClassBit(c)) && seen.of(c).count > 0)
      failures.push_back(std::string("--fail-on kernel-") + kernel_log::className(c) + ": " +
                         kernelClassWords(seen, c, report.phases));
  return failures;
}

std::vector<std::string> kernelNotes(const SessionReport& report) {
  const kernel_log::Seen& seen = report.record.kernel;
  std::vector<std::string> notes;
  // Nothing can be noted of an unread log; kernelLines tells why, and kernelFailures does where a
  // class is gated.
  if (!seen.read) return notes;
  // A gated class is skipped because kernelFailures already tells it. Classes outside these three
  // make no note and show up in kernelLines.
  for (const Class c : {Class::storage, Class::memory, Class::processor})
    if (!(report.request.failOnKernel & kernelClassBit(c)) && seen.of(c).count > 0)
      notes.push_back(std::string("the kernel reported ") + kernel_log::className(c) + " errors: " +
                      kernelClassWords(seen, c, report.phases) + " (--fail-on kernel-" + kernel_log::className(c) +
                      " fails the session on them)");
  if (const std::string gap = seen.gapWords(); !gap.empty()) notes.push_back(gap);
  if (!seen.failure.empty())
    notes.push_back("kernel log: the read failed at " + momentText(report.phases, seen.failedAt, true) + ": " +
                    seen.failure + "; what the kernel said after it is not known");
  if (seen.cut > 0 || seen.unreadable > 0) {
    // Either count may stand alone; the semicolon joins them only when both are above 0.
    std::string words = "kernel log:";
    if (seen.cut > 0)
      words += " " + std::to_string(seen.cut) + (seen.cut == 1 ? " line" : " lines") +
               " longer than the kernel's limit or cut at the end, kept cut";
    if (seen.unreadable > 0)
      words += std::string(seen.cut > 0 ? ";" : "") + " " + std::to_string(seen.unreadable) +
               (seen.unreadable == 1 ? " line" : " lines") + " not in the kernel's record format, left out";
    notes.push_back(words);
  }
  // A dip shorter than the sampler's interval: the kernel's driver saw the firmware's
  // flag come and go between two of our questions.
  const LoadThrottling load = loadThrottling(report);
  // Flags that were never read cannot be said to have missed a dip, so at least one answer with
  // bits is needed.
  bool flagsRead = false;
  for (const ThrottleReading& reading : report.record.throttle) flagsRead = flagsRead || reading.bits.has_value();
  // A negative underVoltageAt means none was logged. underVoltageSeen is also set by the
  // since-boot flag, at any moment of the session, so that flag alone is enough to drop this note.
  if (seen.underVoltageAt >= 0 && flagsRead && !load.underVoltageSeen)
    notes.push_back("the kernel logged under-voltage at " + momentText(report.phases, seen.underVoltageAt, true) +
                    " that the firmware's flags never showed: a dip between two samples");
  return notes;
}

}  // namespace boardsuite
