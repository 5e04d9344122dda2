/*
 * Turns a judged session into the console's text and puts its result files on disk. verdictText
 * lays out the request, the table of copies, then the cooling, clock, throttling, supply and
 * kernel lines; verdictLine gives the closing verdict. Files go through WholeFile, whose calls
 * must run open, write (which may be repeated), then finish; its destructor discards whatever was
 * not finished. writeReportFiles keeps the summary's partial open while it writes the samples and
 * the plot, gathering failures in report.unwritten, so that the summary can still name them before
 * it is renamed into place.
 */
#include "report/session_report.h"

#include "judge/card_verdict.h"
#include "judge/kernel_lines.h"
#include "judge/throttle.h"
#include "report/plot.h"
#include "programs/result_text.h"
#include "results_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace boardsuite {

namespace {

// A reading of zero bits still goes to describeThrottle; only a missing reading gives
// kNotAvailable.
std::string throttleWords(const std::optional<unsigned>& bits) {
  return bits ? describeThrottle(*bits) : std::string(kNotAvailable);
}

// "1 copy", "4 copies".
std::string counted(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// Of a load, whichever stage ran it.
int copiesOf(const SessionReport& report, const std::string& load) {
  // A copy with an empty load counts under its stage. So a copy of stage "mix" with load "memory"
  // and one of stage "memory" with no load make 2 for "memory", and none for "mix".
  int copies = 0;
  for (const CopyVerdict& copy : report.verdict.copies) copies += (copy.load.empty() ? copy.stage : copy.load) == load;
  return copies;
}

}  // namespace

namespace {

// A file written whole: its text goes to path.partial, made anew beside it, which
// replaces path once complete. A partial left by a session killed while it wrote, or a
// name put there to lead the write elsewhere, is removed first (the name alone, never
// what a link points at). Each step gives 0 or the errno value of what failed.
class WholeFile {
 public:
  // partial_ is built from path_, so path_ must stay declared before it: members are initialised
  // in the order of their declaration.
  explicit WholeFile(std::string path) : path_(std::move(path)), partial_(path_ + ".partial") {}
  // Cleans up after any early return or exception. After a successful finish both tests are false,
  // so the file now at path_ is left alone.
  ~WholeFile() {
    if (fd_ >= 0) close(fd_);
    if (made_) unlink(partial_.c_str());
  }
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  int open() {
    // ENOENT is the usual case, no leftover to remove. Any other failure ends here, since the
    // exclusive creation below could not succeed over a name that is still there.
    if (unlink(partial_.c_str()) != 0 && errno != ENOENT) return errno;
    // O_EXCL makes the creation fail with EEXIST if something takes the name after the unlink,
    // rather than opening it.
    fd_ = ::open(partial_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    // Set only when this object created the file, so the destructor never unlinks a partial that
    // open failed to make.
    made_ = fd_ >= 0;
    return made_ ? 0 : errno;
  }

  // The whole text, in place of what it held.
  int write(const std::string& text) {
    // A second text may be shorter than the first; without the truncation the first one's tail
    // would stay behind it.
    if (ftruncate(fd_, 0) != 0) return errno;
    for (std::size_t done = 0; done < text.size();) {
      // One call may take only part of the text, so the loop resumes at done. The explicit offset
      // also makes a repeated write start at byte 0, wherever an earlier one ended.
      const ssize_t wrote = pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
      // An interrupted call (EINTR) is tried again from the same offset. A result of 0 sets no
      // errno and would loop forever, so it is given as EIO.
      if (wrote > 0)
        done += static_cast<std::size_t>(wrote);
      else if (wrote == 0 || errno != EINTR)
        return wrote == 0 ? EIO : errno;
    }
    return 0;
  }

  // Closes before the rename because close can still report a failed write, and then path_ must
  // keep its old content.
  int finish() {
    const int closed = close(fd_);
    // Cleared before the result is looked at, so that the destructor does not close the same
    // number again, even when close failed.
    fd_ = -1;
    if (closed != 0) return errno;
    // Both names are in one folder, so the rename replaces path_ in one step and a reader finds
    // the old file or the new one. If it fails, made_ is still true and the destructor removes the
    // partial.
    if (std::rename(partial_.c_str(), path_.c_str()) != 0) return errno;
    made_ = false;
    return 0;
  }

 private:
  const std::string path_;
  const std::string partial_;
  // -1 while no descriptor is held; write and finish need open to have returned 0.
  int fd_ = -1;
  bool made_ = false;
};

}  // namespace

// The first step that fails decides the result and skips the later ones. The partial is removed as
// file goes out of scope.
int writeWholeFile(const std::string& path, const std::string& text) {
  WholeFile file(path);
  int error = file.open();
  if (error == 0) error = file.write(text);
  return error != 0 ? error : file.finish();
}

bool writeWhole(const std::string& folder, const char* name, const std::string& text) {
  const int error = writeWholeFile(folder + "/" + name, text);
  if (error != 0) results::noteFailure(name, error);
  return error == 0;
}

std::string verdictLine(const SessionReport& report, bool writeFailed) {
  const Outcome said = outcome(report, writeFailed);
  std::string line = " Verdict: " + said.word;
  // The first reason follows a colon, later ones a semicolon: word W with reasons a and b gives "
  // Verdict: W: a; b", and with no reasons the line ends after the word.
  for (std::size_t i = 0; i < said.reasons.size(); ++i) line += (i == 0 ? ": " : "; ") + said.reasons[i];
  return line + "\n";
}

std::string verdictText(const SessionReport& report) {
  std::string text;
  const Request& request = report.request;
  appendf(text, "\n boardsuite %s on %s, started %s\n", request.command.c_str(), report.board.model.c_str(),
      utcText(report.record.startedWall).c_str());
  if (request.command == "mix")
    appendf(text, " mix: every load at once for %s, each program's settings chosen to last it\n",
        counted(request.mix.minutes, "minute", "minutes").c_str());
  if (copiesOf(report, "burnin") > 0)
    appendf(text, " burnin: %s of %s for %s\n", counted(copiesOf(report, "burnin"), "copy", "copies").c_str(),
        request.burnin.program.c_str(), counted(request.burnin.minutes, "minute", "minutes").c_str());
  if (copiesOf(report, "memory") > 0)
    appendf(text, " memory: %s of intstress, %d KBytes, %s per test\n",
        counted(copiesOf(report, "memory"), "copy", "copies").c_str(), request.memory.kbytes,
        counted(request.memory.seconds, "second", "seconds").c_str());
  if (copiesOf(report, "loops") > 0)
    appendf(text, " loops: %s of livloops, %s per kernel\n", counted(copiesOf(report, "loops"), "copy", "copies").c_str(),
        counted(request.loops.seconds, "second", "seconds").c_str());
  if (copiesOf(report, "storage") > 0) {
    const StorageSettings& storage = request.storage;
    appendf(text, " storage: %s of storestress, 4 files of %.2f MB each in %s, at least %.1f minutes of %s reading\n",
        counted(copiesOf(report, "storage"), "copy", "copies").c_str(), storageFileMbytes(storage),
        storage.folder.empty() ? request.out.c_str() : storage.folder.c_str(), storageReadingMinutes(storage),
        storage.cached ? "cached" : "direct");
  }
  if (copiesOf(report, "card") > 0) {
    const CardSettings& card = request.card;
    const std::string what = card.speedOnly ? "the class speeds" : card.fillOnly ? "the fill" : "the class speeds and the fill";
    appendf(text, " card: cardcheck on %s, %s%s%s\n", card.folder.c_str(), what.c_str(),
        card.fillLimit > 0 ? (", at most " + std::to_string(card.fillLimit) + " bytes filled").c_str() : "",
        card.keep ? ", its files kept" : "");
  }
  if (copiesOf(report, "graphics") > 0) {
    const GraphicsShape shape = graphicsShape(request.graphics);
    appendf(text, " graphics: Vistamark %s, %d tests of %s, %d x %d pixels%s\n",
        request.graphics.benchmark ? "benchmark" : "reliability run", shape.tests,
        counted(shape.testSeconds, "second", "seconds").c_str(), shape.width,
        shape.height, request.graphics.offScreen ? ", off screen" : "");
  }

  // The table's heading is printed even without copies if the load began; this sentence needs both
  // no copies and no load.
  if (report.verdict.copies.empty() && !report.phases.loadBegan)
    appendf(text, "\n No copies ran: the load never started\n");
  else
    appendf(text, "\n %-18s %9s %7s %10s %10s %10s  %s\n", "Copy", "Passes", "Errors", "Min", "Median", "Max", "Speed");
  for (const CopyVerdict& copy : report.verdict.copies) {
    // Large enough for any two ints: 11 characters each at most, the slash and the ending null
    // make 24.
    char passes[24];
    // With no expected number of passes (0) the count stands alone: "3" rather than "3/5".
    if (copy.passesExpected > 0)
      std::snprintf(passes, sizeof passes, "%d/%d", copy.passes, copy.passesExpected);
    else
      std::snprintf(passes, sizeof passes, "%d", copy.passes);
    if (copy.speed)
      appendf(text, " %-18s %9s %7d %10s %10s %10s  %s\n", copy.label.c_str(), passes, copy.errors,
          passSpeedText(copy.speed->min).c_str(), passSpeedText(copy.speed->median).c_str(),
          passSpeedText(copy.speed->max).c_str(), copy.unit.c_str());
    else
      appendf(text, " %-18s %9s %7d %10s %10s %10s\n", copy.label.c_str(), passes, copy.errors, "-", "-", "-");
  }
  for (const CopyVerdict& copy : report.verdict.copies) {
    // A copy a stop ended is cut short however it ended: the verdict's line says so once,
    // and summary.json keeps each one's detail.
    const bool stopped = !copy.problems.empty() && startsWith(copy.problems.front(), "was stopped by ");
    if (!stopped)
      for (const std::string& problem : copy.problems) appendf(text, "   %s: %s\n", copy.label.c_str(), problem.c_str());
    // Outside the test above, so a stopped copy's own error lines are still shown.
    for (const std::string& line : copy.errorLines)
      appendf(text, "   %s reported: %s\n", copy.label.c_str(), line.c_str());
  }

  if (report.record.card) {
    text += "\n";
    for (const std::string& line : cardLines(*report.record.card, cardKernelLines(report), report.record.kernel.read,
                                             report.record.kernel.notRead))
      appendf(text, " Card: %s\n", line.c_str());
  }

  text += "\n";
  text += coolingText(report);
  const char* clock = plot::clockName(report.board.machine, report.board.deviceTree);
  // A highest clock of 0 means that no clock was read, so no range is given.
  if (report.maxArmMHz > 0)
    appendf(text, " %s: %d to %d MHz\n", clock, report.minArmMHz, report.maxArmMHz);
  else
    appendf(text, " %s: not measured\n", clock);
  if (report.throttlingAvailable)
    appendf(text, " Throttling at the end: %s\n", throttleWords(report.lastThrottle).c_str());
  else
    appendf(text, " Throttling: %s (the firmware tool gives no get_throttled answer)\n", kNotAvailable);
  // Each fall's moment on the load's clock (before it negative), then the wall's.
  if (report.falls.empty())
    appendf(text, " Clock falls: 0\n");
  else
    appendf(text, " Clock falls: %d (min:s from %s; UTC)\n", static_cast<int>(report.falls.size()),
        clockOrigin(report.phases));
  // Each row starts its wall time 11 characters into utcText's result, so that text must never be
  // shorter than this. A fall without a temperature shows "-".
  for (const ClockFall& fall : report.falls) {
    char celsius[16] = "-";
    if (fall.celsius) std::snprintf(celsius, sizeof celsius, "%.1f C", *fall.celsius);
    appendf(text, "   %7s  %s  %8s  %5d -> %5d MHz  %s\n",
        plot::clockText(onTheClock(report.phases, fall.at)).c_str(),
        utcText(report.record.startedWall, fall.at).c_str() + 11, celsius, fall.fromMHz, fall.toMHz,
        throttleWords(fall.throttle).c_str());
  }
  const LoadThrottling load = loadThrottling(report);
  // The line is left out when no throttled time fell in the load. Flags with no seconds are
  // skipped, the rest joined by commas.
  if (report.throttlingAvailable && load.seconds > 0) {
    std::string flags;
    for (const ThrottleFlag& flag : kThrottleFlags)
      if (load.flagSeconds[flag.bit] > 0)
        flags += (flags.empty() ? "" : ", ") + std::string(flag.name) + " " + minutesText(load.flagSeconds[flag.bit]);
    appendf(text, " Throttled during the load: %s of %s (%s)\n", minutesText(load.seconds).c_str(),
        ofTheLoad(report, load).c_str(), flags.c_str());
  }
  text += supplyText(report.power, report.phases);
  for (const std::string& line : kernelLines(report.record.kernel, report.phases))
    appendf(text, " Kernel: %s\n", line.c_str());
  for (const Stretch& gap : report.gaps)
    appendf(text, " Note: no samples from %s to %s (%s not measured): the session was held up\n",
        momentText(report.phases, gap.from).c_str(), momentText(report.phases, gap.to, true).c_str(),
        minutesText(gap.to - gap.from).c_str());
  for (const std::string& note : report.verdict.notes) appendf(text, " Note: %s\n", note.c_str());
  text += "\n";
  return text;
}

namespace {

// Why a step failed (it gives 0, or the errno value of what failed); empty when it did
// not. Making a text may fail too.
template <class Step>
std::string whyNot(const Step& step) {
  // Brings both kinds of failure, an errno value and an exception, to one text, so callers need
  // only test for empty.
  try {
    const int error = step();
    return error != 0 ? std::strerror(error) : "";
  } catch (const std::exception& error) {
    return error.what();
  }
}

}  // namespace

bool writeReportFiles(SessionReport& report, int exitStatus) {
  const auto path = [&](const char* name) { return report.request.out + "/" + name; };
  const auto unwritten = [&](const char* name, const std::string& why) {
    std::fprintf(stderr, "boardsuite: cannot write %s: %s\n", path(name).c_str(), why.c_str());
    report.unwritten.push_back(path(name));
  };
  // The summary takes its room first. It is put in place last, once it can name the
  // files that could not be written; each of those is tried whatever became of the others.
  WholeFile summaryFile(path(kSummaryFile));
  // Kept outside the step because this first text may have to be written again further down.
  std::string summary;
  std::string why = whyNot([&] {
    summary = summaryJson(report, endStatus(report, exitStatus));
    const int error = summaryFile.open();
    return error != 0 ? error : summaryFile.write(summary);
  });
  if (!why.empty()) unwritten(kSummaryFile, why);
  // Saved now because why is reused for the other files.
  const bool summaryHeld = why.empty();
  for (const auto& [name, text] : {std::pair{kSamplesFile, &samplesCsv}, std::pair{kReportFile, &reportSvg}}) {
    // The name and the text's function are captured by explicit copies, since a structured binding
    // cannot be captured by a lambda before C++20.
    why = whyNot([&, name = name, text = text] { return writeWholeFile(path(name), text(report)); });
    if (!why.empty()) unwritten(name, why);
  }
  // Without a held partial there is nothing to finish. An earlier summary at that path stays as it
  // was, and the failure is already in report.unwritten.
  if (!summaryHeld) return false;
  why.clear();
  // Both the text and endStatus are worked out again here, because report.unwritten has grown
  // since the first summary was made.
  if (!report.unwritten.empty()) {
    // Where even the few bytes more find no room, the summary stays as it was.
    why = whyNot([&] { return summaryFile.write(summaryJson(report, endStatus(report, exitStatus))); });
    if (!why.empty()) {
      std::fprintf(stderr, "boardsuite: cannot name them in %s: %s\n", path(kSummaryFile).c_str(), why.c_str());
      // The failed rewrite may have truncated the partial or left it half written, so the first
      // text is put back. If that works, why is empty again and the summary is still finished; if
      // not, it counts as unwritten.
      why = whyNot([&] { return summaryFile.write(summary); });
    }
  }
  if (why.empty()) why = whyNot([&] { return summaryFile.finish(); });
  if (!why.empty()) unwritten(kSummaryFile, why);
  // False also when the summary itself is in place but another file failed.
  return report.unwritten.empty();
}

}  // namespace boardsuite
