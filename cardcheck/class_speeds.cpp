// The class speeds measured: the test file written whole, then each run times the four
// figures in turn on it, one operation at a time, and the file goes whatever happened.
#include "class_speeds.h"

#include "card_lines.h"
#include "stop_flag.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace cardcheck {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kSequentialBlock = 4u << 20;
constexpr std::size_t kRandomBlock = card::kBlockBytes;
// Below this, random offsets would meet the card's own cache more than its flash.
constexpr std::uint64_t kSmallestFile = 1u << 20;

// splitmix64: cheap beside an I/O, and spread well enough for offsets.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }

 private:
  std::uint64_t state_;
};

enum class Ended { kDone, kStopped, kFailed };

class Measure {
 public:
  Measure(DirectFile& file, std::uint64_t bytes, double runSeconds)
      : file_(file),
        bytes_(bytes),
        runTime_(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(runSeconds))),
        buffer_(alignedBuffer(kSequentialBlock)),
        random_(static_cast<std::uint64_t>(Clock::now().time_since_epoch().count())) {
    // Data that no layer below can shrink: a card or file system that compresses or skips
    // zeros would otherwise be measured at a speed it never has for real data.
    for (std::size_t at = 0; at < kSequentialBlock; at += 8) {
      const std::uint64_t word = random_.next();
      std::memcpy(buffer_.get() + at, &word, 8);
    }
  }

  const std::string& failure() const { return failure_; }

  Ended writeWhole() {
    for (std::uint64_t offset = 0; offset < bytes_;) {
      if (stopAsked()) return Ended::kStopped;
      const std::size_t size = blockAt(offset);
      if (file_.writeAt(buffer_.get(), size, offset) != size) return failed("write", static_cast<std::int64_t>(offset));
      offset += size;
    }
    // The blocks' allocation on the card too, so that the runs overwrite settled blocks.
    if (!file_.sync()) return failed("sync");
    return Ended::kDone;
  }

  Ended run(Figure figure, double& value) {
    if (!file_.direct() && (figure == kSequentialRead || figure == kRandomRead)) file_.dropPages();
    if (!file_.direct() && figure == kRandomRead) ::posix_fadvise(file_.fd(), 0, 0, POSIX_FADV_RANDOM);
    const bool random = figure == kRandomWrite || figure == kRandomRead;
    std::uint64_t operations = 0, moved = 0, offset = 0;
    const Clock::time_point start = Clock::now();
    Clock::time_point now = start;
    Ended ended = Ended::kDone;
    while (now - start < runTime_) {
      if (stopAsked()) {
        ended = Ended::kStopped;
        break;
      }
      if (random) offset = (random_.next() % (bytes_ / kRandomBlock)) * kRandomBlock;
      const std::size_t size = random ? kRandomBlock : blockAt(offset);
      ended = operate(figure, offset, size);
      if (ended != Ended::kDone) break;
      ++operations;
      moved += size;
      if (!random) {
        offset += size;
        if (offset == bytes_) {
          offset = 0;
          // The next pass would otherwise read what this one left in the cache.
          if (!file_.direct() && figure == kSequentialRead) file_.dropPages();
        }
      }
      now = Clock::now();
    }
    if (!file_.direct() && figure == kRandomRead) ::posix_fadvise(file_.fd(), 0, 0, POSIX_FADV_NORMAL);
    const double seconds = std::chrono::duration<double>(now - start).count();
    value = seconds <= 0 ? 0 : (random ? static_cast<double>(operations) : static_cast<double>(moved) / 1e6) / seconds;
    return ended;
  }

 private:
  std::size_t blockAt(std::uint64_t offset) const {
    return static_cast<std::size_t>(std::min<std::uint64_t>(kSequentialBlock, bytes_ - offset));
  }

  Ended operate(Figure figure, std::uint64_t offset, std::size_t size) {
    if (figure == kSequentialWrite || figure == kRandomWrite) {
      if (file_.writeAt(buffer_.get(), size, offset) != size) return failed("write", static_cast<std::int64_t>(offset));
      // Buffered, each write is made to reach the card before the next (fdatasync after
      // each one: the file is open already, and O_DSYNC cannot be set on it now), or the
      // figure would be the page cache's.
      if (!file_.direct() && ::fdatasync(file_.fd()) != 0) return failed("sync");
      return Ended::kDone;
    }
    if (file_.readAt(buffer_.get(), size, offset) != size) return failed("read", static_cast<std::int64_t>(offset));
    // Buffered random reads may land on a block read before: its page goes at once.
    if (!file_.direct() && figure == kRandomRead)
      ::posix_fadvise(file_.fd(), static_cast<off_t>(offset), static_cast<off_t>(size), POSIX_FADV_DONTNEED);
    return Ended::kDone;
  }

  // "the speed file's write at byte 4194304 failed: the disk is full"
  Ended failed(const char* what, std::int64_t offset = -1) {
    const int error = errno;
    const char* why = error == ENOSPC ? "the disk is full" : error == 0 ? "the file ended early" : std::strerror(error);
    failure_ = "the speed file's " + std::string(what) + (offset < 0 ? "" : " at byte " + std::to_string(offset)) +
               " failed: " + why;
    return Ended::kFailed;
  }

  DirectFile& file_;
  const std::uint64_t bytes_;
  const Clock::duration runTime_;
  AlignedBuffer buffer_;
  Random random_;
  std::string failure_;
};

Ended measureRuns(Measure& measure, const SpeedPlan& plan, SpeedResult& result, const LineSink& sink) {
  std::array<std::vector<double>, kFigures> runs;
  for (int run = 1; run <= plan.runs; ++run) {
    for (int figure = 0; figure < kFigures; ++figure) {
      double value = 0;
      const Ended ended = measure.run(static_cast<Figure>(figure), value);
      if (ended != Ended::kDone) return ended;
      runs[figure].push_back(value);
      sink(runLine(run, static_cast<Figure>(figure), value));
    }
  }
  for (int figure = 0; figure < kFigures; ++figure) {
    result.figures[figure] = summarizeRuns(runs[figure]);
    sink(figureLine(static_cast<Figure>(figure), result.figures[figure]));
  }
  return Ended::kDone;
}

}  // namespace

SpeedResult measureClassSpeeds(const std::string& subFolder, std::uint64_t freeBytes, const SpeedPlan& plan,
                               const LineSink& sink) {
  SpeedResult result;
  const SpeedFileSize size = speedFileSize(plan.fileBytes, freeBytes);
  if (size.bytes < kSmallestFile) {
    result.failure = "the free space is too short for a speed file: " + std::to_string(freeBytes) + " bytes free";
    return result;
  }
  const std::string path = subFolder + "/" + speedFileName(subFolder);
  DirectFile file = DirectFile::create(path);
  if (!file.isOpen()) {
    result.failure = "the speed file " + path + " could not be made: " + std::strerror(errno);
    return result;
  }
  result.direct = file.direct();
  result.fileBytes = size.bytes;
  result.shortened = size.shortened;
  sink(speedFileLine(size));

  Measure measure(file, size.bytes, plan.runSeconds);
  Ended ended = measure.writeWhole();
  if (ended == Ended::kDone) ended = measureRuns(measure, plan, result, sink);
  result.measured = ended == Ended::kDone;
  result.stopped = ended == Ended::kStopped;
  if (ended == Ended::kFailed) result.failure = measure.failure();

  file.close();
  ::unlink(path.c_str());
  return result;
}

}  // namespace cardcheck
