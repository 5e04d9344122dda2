#include "card_fill.h"

#include "direct_file.h"
#include "stop_flag.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>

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

std::string endedWords(int error) {
  if (error == ENOSPC) return "the disk is full (another writer took the space)";
  return std::string("a write failed: ") + std::strerror(error);
}

std::string pathOf(const FillSetup& setup, std::uint64_t index) {
  return setup.subFolder + "/" + fillFileName(setup.tagHex, index);
}

void writePhase(const FillSetup& setup, const BlockFormat& format, unsigned char* buffer, FillOutcome& outcome,
                const LineSink& sink) {
  Pace pace(card::kFillWriteProgress, card::kFillWrite, setup.plan.plannedBytes, setup, sink);
  for (std::uint64_t index = 0; index < setup.plan.files && outcome.writeEnded.empty(); ++index) {
    if (stopAsked()) {
      outcome.stopped = true;
      break;
    }
    DirectFile file = DirectFile::create(pathOf(setup, index));
    if (!file.isOpen()) {
      outcome.writeEnded = endedWords(errno);
      break;
    }
    outcome.direct = outcome.direct && file.direct();
    outcome.fileBytes.push_back(0);
    const std::uint64_t size = setup.plan.bytesOfFile(index);
    std::uint64_t offset = 0;
    while (offset < size) {
      if (stopAsked()) {
        outcome.stopped = true;
        break;
      }
      const std::uint64_t length = std::min({kChunk, size - offset, pace.stepLeft()});
      format.fill(outcome.writtenBytes / kBlock, length / kBlock, buffer);
      const std::size_t wrote = file.writeAt(buffer, length, offset);
      const int error = errno;
      // Only whole blocks count: a part of one is no block to read back.
      const std::uint64_t whole = wrote / kBlock * kBlock;
      offset += whole;
      outcome.writtenBytes += whole;
      outcome.fileBytes.back() += whole;
      pace.add(whole);
      if (wrote < length) {
        outcome.writeEnded = endedWords(error);
        break;
      }
    }
    if (outcome.stopped) break;
    // The data on the card, and for a buffered file out of the page cache, before it is
    // read back; a card that cannot take it has failed the write.
    if (!file.sync() && outcome.writeEnded.empty()) outcome.writeEnded = endedWords(errno);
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
void readFile(const std::string& path, std::uint64_t first, std::uint64_t bytes, std::uint64_t written,
              const BlockFormat& format, unsigned char* buffer, Pace& pace, FillOutcome& outcome) {
  FillTally& tally = outcome.tally;
  DirectFile file = DirectFile::openForReading(path);
  if (!file.isOpen()) {
    outcome.readEnded = true;
    for (std::uint64_t n = 0; n < bytes / kBlock; ++n) tally.addFailed(kUnreadable, first + n);
    pace.add(bytes);
    return;
  }
  std::uint64_t offset = 0;
  while (offset < bytes) {
    if (stopAsked()) {
      outcome.stopped = true;
      return;
    }
    const std::uint64_t length = std::min({kChunk, bytes - offset, pace.stepLeft()});
    const std::uint64_t got = file.readAt(buffer, length, offset) / kBlock * kBlock;
    const std::uint64_t position = first + offset / kBlock;
    for (std::uint64_t n = 0; n < got / kBlock; ++n)
      tally.add(format.classify(buffer + n * kBlock, position + n, written), position + n);
    for (std::uint64_t at = got; at < length; at += kBlock) {
      // A worn card may take long over each failing block.
      if (stopAsked()) {
        outcome.stopped = true;
        return;
      }
      if (file.readAt(buffer, kBlock, offset + at) == kBlock)
        tally.add(format.classify(buffer, position + at / kBlock, written), position + at / kBlock);
      else  // the file's end: the block is not there at all
        tally.addFailed(errno == 0 ? kCorrupted : kUnreadable, position + at / kBlock);
    }
    offset += length;
    pace.add(length);
  }
}

void readPhase(const FillSetup& setup, const BlockFormat& format, unsigned char* buffer, FillOutcome& outcome,
               const LineSink& sink) {
  Pace pace(card::kFillReadProgress, card::kFillRead, outcome.writtenBytes, setup, sink);
  std::uint64_t first = 0;
  for (std::size_t index = 0; index < outcome.fileBytes.size() && !outcome.stopped; ++index) {
    readFile(pathOf(setup, index), first, outcome.fileBytes[index], outcome.writtenBytes / kBlock, format, buffer,
             pace, outcome);
    first += outcome.fileBytes[index] / kBlock;
  }
  pace.finish();
}

}  // namespace

void FillTally::add(const BlockVerdict& verdict, std::uint64_t position) {
  ++blocks[verdict.kind];
  if (verdict.kind == kOk) return;
  if (!firstFailed) firstFailed = position * kBlock;
  if (verdict.kind == kOverwritten && verdict.holds > position) ++distances[(verdict.holds - position) * kBlock];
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
  AlignedBuffer buffer = alignedBuffer(kChunk);
  writePhase(setup, format, buffer.get(), outcome, sink);
  if (!outcome.stopped) readPhase(setup, format, buffer.get(), outcome, sink);
  return outcome;
}

}  // namespace cardcheck
