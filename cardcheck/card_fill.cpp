#include "card_fill.h"

#include "direct_file.h"
#include "stop_flag.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

namespace cardcheck {

namespace {

constexpr std::uint64_t kBlock = card::kBlockBytes;
// Large enough for the card to stream, small enough to look at a stop often.
constexpr std::uint64_t kChunk = 4ull << 20;

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration span) { return std::chrono::duration<double>(span).count(); }

double megabytesPerSecond(std::uint64_t bytes, double spent) { return bytes / 1e6 / std::max(spent, 1e-6); }

// The progress lines every few seconds and a step line at each step's end, for one phase.
class Pace {
 public:
  Pace(const char* progress, const char* step, std::uint64_t total, const FillSetup& setup, const LineSink& sink)
      : progress_(progress), step_(step), total_(total), setup_(setup), sink_(sink) {}

  // The most the next chunk may take: steps end on a chunk's end.
  std::uint64_t stepLeft() const { return setup_.stepBytes - (done_ - stepStart_); }

  void add(std::uint64_t bytes) {
    done_ += bytes;
    const auto now = Clock::now();
    if (seconds(now - lastProgress_) >= setup_.progressSeconds) {
      char text[160];
      std::snprintf(text, sizeof text, "%s%" PRIu64 " of %" PRIu64 " bytes, %.2f MB/s", progress_, done_, total_,
                    megabytesPerSecond(done_, seconds(now - began_)));
      sink_(text);
      lastProgress_ = now;
    }
    if (done_ - stepStart_ >= setup_.stepBytes) sayStep(now);
  }

  void finish() {
    if (done_ > stepStart_) sayStep(Clock::now());
  }

 private:
  void sayStep(Clock::time_point now) {
    char text[128];
    std::snprintf(text, sizeof text, "%s%" PRIu64 " bytes, %.2f MB/s", step_, done_ - stepStart_,
                  megabytesPerSecond(done_ - stepStart_, seconds(now - stepBegan_)));
    sink_(text);
    stepStart_ = done_;
    stepBegan_ = now;
  }

  const char* progress_;
  const char* step_;
  std::uint64_t total_;
  const FillSetup& setup_;
  const LineSink& sink_;
  std::uint64_t done_ = 0, stepStart_ = 0;
  Clock::time_point began_ = Clock::now(), stepBegan_ = began_, lastProgress_ = began_;
};

// One chunk's read or write, done on a worker thread while this one makes or checks the
// next: the card is kept busy, and the check's time hides behind its reads.
struct Transfer {
  std::size_t done = 0;
  int error = 0;
};

// One thread for the whole fill, handed one transfer at a time: a thread started for each
// chunk would cost the card's time in its start and, in its stack's unmapping, every core's.
class Worker {
 public:
  Worker() : thread_([this] { serve(); }) {}
  ~Worker() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void start(std::function<std::size_t()> call) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      call_ = std::move(call);
      busy_ = true;
    }
    changed_.notify_all();
  }
  Transfer wait() {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [this] { return !busy_; });
    return done_;
  }

 private:
  void serve() {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
      changed_.wait(hold, [this] { return ending_ || (busy_ && call_); });
      if (ending_) return;
      auto call = std::move(call_);
      call_ = nullptr;
      hold.unlock();
      Transfer transfer;
      transfer.done = call();
      transfer.error = errno;
      hold.lock();
      done_ = transfer;
      busy_ = false;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<std::size_t()> call_;
  Transfer done_;
  bool busy_ = false;
  bool ending_ = false;
  std::thread thread_;
};

// The chunks of a file of size bytes, in order: each ends at the file's end, the chunk
// size, or a step's end (stepLeft: what the current step lacks when the file starts).
std::vector<std::uint64_t> chunksOf(std::uint64_t size, std::uint64_t stepLeft, std::uint64_t stepBytes) {
  std::vector<std::uint64_t> lengths;
  for (std::uint64_t offset = 0; offset < size;) {
    const std::uint64_t length = std::min({kChunk, size - offset, stepLeft});
    lengths.push_back(length);
    offset += length;
    stepLeft = stepLeft == length ? stepBytes : stepLeft - length;
  }
  return lengths;
}

// A full disk is another writer's doing only where the file system agrees that the room
// the fill planned on is gone: a card whose writes fail says ENOSPC too.
std::string endedWords(int error, const FillSetup& setup, std::uint64_t written) {
  struct statvfs about {};
  if (error == ENOSPC && ::statvfs(setup.subFolder.c_str(), &about) == 0 &&
      static_cast<std::uint64_t>(about.f_bavail) * about.f_frsize < setup.plan.plannedBytes - written)
    return "the disk is full (another writer took the space)";
  return std::string("a write failed: ") + std::strerror(error);
}

std::string pathOf(const FillSetup& setup, std::uint64_t index) {
  return setup.subFolder + "/" + fillFileName(setup.tagHex, index);
}

void writePhase(const FillSetup& setup, const BlockFormat& format, unsigned char* const buffers[2], Worker& worker,
                FillOutcome& outcome, const LineSink& sink) {
  Pace pace(card::kFillWriteProgress, card::kFillWrite, setup.plan.plannedBytes, setup, sink);
  for (std::uint64_t index = 0; index < setup.plan.files && outcome.writeEnded.empty(); ++index) {
    if (stopAsked()) {
      outcome.stopped = true;
      break;
    }
    DirectFile file = DirectFile::create(pathOf(setup, index));
    if (!file.isOpen()) {
      outcome.writeEnded = endedWords(errno, setup, outcome.writtenBytes);
      break;
    }
    outcome.direct = outcome.direct && file.direct();
    outcome.fileBytes.push_back(0);
    const std::vector<std::uint64_t> lengths = chunksOf(setup.plan.bytesOfFile(index), pace.stepLeft(),
                                                        setup.stepBytes);
    std::uint64_t offset = 0;
    bool writing = false;
    int next = 0;  // the buffer the next chunk is made in
    for (std::size_t n = 0; n <= lengths.size(); ++n) {
      if (n < lengths.size() && !stopAsked())
        format.fill((outcome.writtenBytes + (n > 0 ? lengths[n - 1] : 0)) / kBlock, lengths[n] / kBlock,
                    buffers[next]);
      if (writing) {
        writing = false;
        const Transfer wrote = worker.wait();
        // Only whole blocks count: a part of one is no block to read back.
        const std::uint64_t whole = wrote.done / kBlock * kBlock;
        offset += whole;
        outcome.writtenBytes += whole;
        outcome.fileBytes.back() += whole;
        pace.add(whole);
        if (wrote.done < lengths[n - 1]) {
          outcome.writeEnded = endedWords(wrote.error, setup, outcome.writtenBytes);
          break;
        }
      }
      if (n == lengths.size()) break;
      if (stopAsked()) {
        outcome.stopped = true;
        break;
      }
      unsigned char* bytes = buffers[next];
      const std::uint64_t at = offset, length = lengths[n];
      worker.start([&file, bytes, length, at] { return file.writeAt(bytes, length, at); });
      writing = true;
      next = 1 - next;
    }
    if (outcome.stopped) break;
    // The data on the card, and for a buffered file out of the page cache, before it is
    // read back; a card that cannot take it has failed the write.
    if (!file.sync() && outcome.writeEnded.empty()) outcome.writeEnded = endedWords(errno, setup, outcome.writtenBytes);
  }
  pace.finish();
  if (!outcome.writeEnded.empty()) {
    char text[64];
    std::snprintf(text, sizeof text, "%" PRIu64 " bytes: ", outcome.writtenBytes);
    sink(card::kFillWriteEnded + std::string(text) + outcome.writeEnded);
  }
}

// One file's blocks from first (a fill position) on, bytes of them, read and classified;
// a read that fails is taken again block by block, so that exactly the failing blocks
// count as unreadable and the rest is still checked.
void readFile(const std::string& path, std::uint64_t first, std::uint64_t bytes, const FillSetup& setup,
              std::uint64_t written, const BlockFormat& format, unsigned char* const buffers[2], Worker& worker,
              Pace& pace, FillOutcome& outcome) {
  FillTally& tally = outcome.tally;
  DirectFile file = DirectFile::openForReading(path);
  if (!file.isOpen()) {
    outcome.readEnded = true;
    for (std::uint64_t n = 0; n < bytes / kBlock; ++n) tally.addFailed(kUnreadable, first + n);
    pace.add(bytes);
    return;
  }
  const std::vector<std::uint64_t> lengths = chunksOf(bytes, pace.stepLeft(), setup.stepBytes);
  std::uint64_t offset = 0;
  const auto start = [&](std::size_t n, std::uint64_t at) {
    unsigned char* into = buffers[n % 2];
    const std::uint64_t length = lengths[n];
    worker.start([&file, into, length, at] { return file.readAt(into, length, at); });
  };
  if (!lengths.empty()) start(0, 0);
  for (std::size_t n = 0; n < lengths.size(); ++n) {
    const Transfer transfer = worker.wait();
    if (stopAsked()) {
      outcome.stopped = true;
      return;
    }
    const std::uint64_t length = lengths[n];
    if (n + 1 < lengths.size() && !stopAsked()) start(n + 1, offset + length);
    unsigned char* buffer = buffers[n % 2];
    const std::uint64_t got = transfer.done / kBlock * kBlock;
    const std::uint64_t position = first + offset / kBlock;
    for (std::uint64_t k = 0; k < got / kBlock; ++k)
      tally.add(format.classify(buffer + k * kBlock, position + k, written), position + k);
    for (std::uint64_t at = got; at < length; at += kBlock) {
      // A worn card may take long over each failing block.
      if (stopAsked()) break;
      if (file.readAt(buffer, kBlock, offset + at) == kBlock)
        tally.add(format.classify(buffer, position + at / kBlock, written), position + at / kBlock);
      else  // the file's end: the block is not there at all
        tally.addFailed(errno == 0 ? kCorrupted : kUnreadable, position + at / kBlock);
    }
    if (stopAsked()) {
      worker.wait();  // the file's descriptor is still the worker's
      outcome.stopped = true;
      return;
    }
    offset += length;
    pace.add(length);
  }
}

void readPhase(const FillSetup& setup, const BlockFormat& format, unsigned char* const buffers[2], Worker& worker,
               FillOutcome& outcome, const LineSink& sink) {
  Pace pace(card::kFillReadProgress, card::kFillRead, outcome.writtenBytes, setup, sink);
  std::uint64_t first = 0;
  for (std::size_t index = 0; index < outcome.fileBytes.size() && !outcome.stopped; ++index) {
    if (stopAsked()) {
      outcome.stopped = true;
      break;
    }
    readFile(pathOf(setup, index), first, outcome.fileBytes[index], setup, outcome.writtenBytes / kBlock, format,
             buffers, worker, pace, outcome);
    first += outcome.fileBytes[index] / kBlock;
  }
  pace.finish();
}

}  // namespace

void FillTally::add(const BlockVerdict& verdict, std::uint64_t position) {
  ++blocks[verdict.kind];
  if (verdict.kind == kOk) return;
  if (!firstFailed) firstFailed = position * kBlock;
  if (verdict.kind != kOverwritten || verdict.holds <= position) return;
  // A card that wraps gives a few distances; one that scatters its blocks could give one a
  // block, and the count would outgrow a board's memory.
  const std::uint64_t distance = (verdict.holds - position) * kBlock;
  if (distances.size() < kMostDistances || distances.count(distance) != 0) ++distances[distance];
}

void FillTally::addFailed(BlockClass kind, std::uint64_t position) { add({kind, position}, position); }

std::optional<std::uint64_t> FillTally::wraps() const {
  std::optional<std::uint64_t> commonest;
  std::uint64_t most = 0;
  for (const auto& [distance, count] : distances)
    if (count > most) commonest = distance, most = count;
  return commonest;
}

bool FillTally::allOk() const {
  for (int kind = kOk + 1; kind < kClasses; ++kind)
    if (blocks[kind] != 0) return false;
  return true;
}

std::string fillFileName(const std::string& tagHex, std::uint64_t index) {
  char text[64];
  std::snprintf(text, sizeof text, "fill-%s-%04" PRIu64, tagHex.c_str(), index + 1);
  return text;
}

FillOutcome runFill(const FillSetup& setup, const LineSink& sink) {
  FillOutcome outcome;
  const BlockFormat format(setup.tag);
  const AlignedBuffer first = alignedBuffer(kChunk), second = alignedBuffer(kChunk);
  unsigned char* const buffers[2] = {first.get(), second.get()};
  Worker worker;
  writePhase(setup, format, buffers, worker, outcome, sink);
  if (!outcome.stopped) readPhase(setup, format, buffers, worker, outcome, sink);
  return outcome;
}

}  // namespace cardcheck
