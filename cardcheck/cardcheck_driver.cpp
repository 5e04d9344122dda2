/*
 * Runs one check from command line to exit status. runCardcheck() settles help and options, opens
 * the results file, then hands a Record, which writes to file and console, to a Check.
 * Check::run() tests the folder, makes its own sub-folder, clears what earlier checks left, then
 * goes through the speeds and the fill, whose lines come back through Record's sink. One random
 * tag names the sub-folder, is said in the record and goes into the fill's setup. The highest
 * status of the phases wins, unless a stop replaces it.
 */
#include "cardcheck_driver.h"

#include "card_fill.h"
#include "card_folder.h"
#include "card_options.h"
#include "card_usage.h"
#include "class_speeds.h"
#include "stop_flag.h"

#include "card_lines.h"
#include "help_words.h"
#include "ram_folder.h"
#include "results_file.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace cardcheck {

namespace {

// Ordered by weight, as run() merges the phases with std::max: failed speeds (1) and a whole fill
// (0) give 1, and a refused fill (2) outranks both.
constexpr int kAllWhole = 0;
constexpr int kNotWhole = 1;
constexpr int kRefused = 2;

// Every line whole in the results file, flushed as it is said, and on the console too.
class Record {
 public:
  explicit Record(FILE* file) : file_(file) {}
  void say(const std::string& line) {
    std::fprintf(file_, "%s\n", line.c_str());
    results::flush(file_);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
  // The sink holds a pointer to this Record, so it must not be called once the Record is gone.
  LineSink sink() {
    return [this](const std::string& line) { say(line); };
  }

 private:
  FILE* file_;
};

std::uint64_t newTag() {
  std::uint64_t tag = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&tag);
  std::size_t got = 0;
  while (got < sizeof tag) {
    const ssize_t n = ::getrandom(bytes + got, sizeof tag - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return tag;
}

std::string hex(std::uint64_t tag) {
  // 16 digits and the closing zero need 17 bytes. The padding keeps the width fixed: tag 255
  // becomes 00000000000000ff.
  char text[20];
  std::snprintf(text, sizeof text, "%016" PRIx64, tag);
  return text;
}

// "MAJ:MIN name", the name as the kernel gives its block device; none for a device of no
// block (FUSE, NFS).
std::string deviceWords(dev_t device) {
  const std::string number = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::ifstream uevent("/sys/dev/block/" + number + "/uevent");
  std::string line;
  // DEVNAME= is 8 characters, so substr(8) is the name alone: DEVNAME=mmcblk0p1 under 179:1 gives
  // "179:1 mmcblk0p1". If the file cannot be opened, getline() fails at once and the number stands
  // alone.
  while (std::getline(uevent, line))
    if (line.rfind("DEVNAME=", 0) == 0 && line.size() > 8) return number + " " + line.substr(8);
  return number;
}

struct Room {
  std::uint64_t cardBytes = 0;
  std::uint64_t freeBytes = 0;
};

std::optional<Room> roomOf(const std::string& folder) {
  struct statvfs about {};
  if (::statvfs(folder.c_str(), &about) != 0) return std::nullopt;
  // statvfs counts these in units of f_frsize. f_bavail leaves out blocks reserved for root, so
  // the plan rests on what an ordinary user can write.
  return Room{static_cast<std::uint64_t>(about.f_blocks) * about.f_frsize,
              static_cast<std::uint64_t>(about.f_bavail) * about.f_frsize};
}

std::string blocksLine(const FillTally& tally) {
  char text[256];
  std::snprintf(text, sizeof text,
                "%sok %" PRIu64 ", changed %" PRIu64 ", corrupted %" PRIu64 ", overwritten %" PRIu64
                ", unreadable %" PRIu64 " (%u bytes each)",
                card::kFillBlocks, tally.blocks[kOk], tally.blocks[kChanged], tally.blocks[kCorrupted],
                tally.blocks[kOverwritten], tally.blocks[kUnreadable], card::kBlockBytes);
  return text;
}

std::string bytesLine(const char* kind, std::uint64_t bytes) {
  return kind + std::to_string(bytes) + " bytes";
}

class Check {
 public:
  Check(const Options& options, Record& record) : options_(options), record_(record) {}

  int run() {
    record_.say(card::kTitle + options_.folder);
    tagHex_ = hex(tag_);
    record_.say(card::kTag + tagHex_);
    struct stat about {};
    if (::stat(options_.folder.c_str(), &about) != 0) return refuse(unusable(options_.folder + ": " + std::strerror(errno)));
    if (!S_ISDIR(about.st_mode)) return refuse(unusable(options_.folder + ": " + std::strerror(ENOTDIR)));
    record_.say(card::kDevice + deviceWords(about.st_dev));
    // Tested before the sub-folder is made, so a refusal here leaves the folder as it was.
    if (card::ramFileSystem(options_.folder)) return refuse(card::kOnRam);
    std::string problem;
    auto made = OwnFolder::make(options_.folder, tagHex_, problem);
    if (!made) return refuse(unusable(problem));
    own_.emplace(std::move(*made));
    record_.say(std::string(card::kDirectIo) + (own_->direct() ? card::kDirectUsed : card::kDirectRefused));
    for (const Leftover& leftover : removeLeftovers(options_.folder, subFolderName(tagHex_))) {
      char text[160];
      std::snprintf(text, sizeof text, "%s%" PRIu64 " files, %" PRIu64 " bytes, of a check that did not end (tag %s)",
                    card::kRemoved, leftover.files, leftover.bytes, leftover.tagHex.c_str());
      record_.say(text);
    }
    int status = kAllWhole;
    // A failed speed phase does not hold the fill back, but a stop asked during it does.
    if (!options_.fillOnly && !stopAsked()) status = std::max(status, speeds());
    if (!options_.speedOnly && !stopAsked()) status = std::max(status, fill());
    const std::uint64_t removed = own_->removeFiles(options_.keep);
    // Set only once a fill has begun, so --speed-only and a fill refused for lack of room say no
    // files line.
    if (filled_) {
      if (options_.keep)
        record_.say(std::string(card::kFiles) + "kept " + std::to_string(filesMade_) + " in " + own_->path());
      else
        record_.say(std::string(card::kFiles) + "removed " + std::to_string(removed));
    }
    // Replaces whatever status the phases gave, as a stopped phase has no verdict: SIGINT, signal
    // 2, gives 130.
    if (stopAsked()) {
      record_.say(card::kStopped);
      return 128 + stopSignal();
    }
    record_.say(card::kEnd);
    return status;
  }

 private:
  static std::string unusable(const std::string& why) { return card::kUnusable + why; }

  // Serves before and after the sub-folder exists: own_ is empty until make() succeeds, and from
  // then on a refusal removes the files even under --keep.
  int refuse(const std::string& why) {
    record_.say(card::kRefused + why);
    std::fprintf(stderr, "cardcheck: %s\n", why.c_str());
    if (own_) own_->removeFiles(false);
    return kRefused;
  }

  int speeds() {
    const auto room = roomOf(options_.folder);
    SpeedPlan plan;
    plan.fileBytes = options_.speedBytes;
    plan.runSeconds = options_.runSeconds;
    plan.runs = options_.runs;
    // Free space that cannot be read counts as 0, which measureClassSpeeds() answers with a
    // failure, not a measurement.
    const SpeedResult result = measureClassSpeeds(own_->path(), room ? room->freeBytes : 0, plan, record_.sink());
    if (result.stopped) return kAllWhole;
    if (!result.failure.empty()) {
      record_.say(card::kSpeedEnded + result.failure);
      return kNotWhole;
    }
    return kAllWhole;
  }

  int fill() {
    // Asked afresh, as the speed file is gone by now and its space counts as free again.
    const auto room = roomOf(options_.folder);
    if (!room) return refuse(unusable(options_.folder + ": " + std::strerror(errno)));
    FillAsk ask;
    ask.fileBytes = options_.fileBytes;
    ask.limit = options_.fillLimit;
    ask.margin = options_.margin;
    FillSetup setup;
    setup.subFolder = own_->path();
    setup.tagHex = tagHex_;
    setup.tag = tag_;
    setup.plan = planFill(room->cardBytes, room->freeBytes, ask);
    setup.stepBytes = options_.stepBytes;
    setup.progressSeconds = options_.progressSeconds;
    record_.say(setup.plan.line());
    if (setup.plan.plannedBytes == 0) return refuse(card::kTooLittleRoom);
    filled_ = true;
    const FillOutcome outcome = runFill(setup, record_.sink());
    filesMade_ = outcome.fileBytes.size();
    const FillTally& tally = outcome.tally;
    record_.say(blocksLine(tally));
    if (tally.firstFailed) record_.say(bytesLine(card::kFillFirstFailed, *tally.firstFailed));
    if (const auto wraps = tally.wraps()) record_.say(bytesLine(card::kFillWraps, *wraps));
    // Good blocks alone are not enough: if writing ended on an error after 10 blocks and all 10
    // read back ok, the status is still 1.
    const bool whole = outcome.writeEnded.empty() && !outcome.readEnded && tally.allOk();
    return whole ? kAllWhole : kNotWhole;
  }

  const Options& options_;
  Record& record_;
  std::uint64_t tag_ = newTag();
  std::string tagHex_;
  std::optional<OwnFolder> own_;
  bool filled_ = false;
  std::size_t filesMade_ = 0;
};

}  // namespace

int runCardcheck(int argc, char** argv) {
  if (const auto status = help::answer(argc, argv, "cardcheck", usage())) return *status;
  const ReadOptions read = readOptions(argc, argv);
  if (!read.options) {
    std::fprintf(stderr, "cardcheck: %s\n(cardcheck --help shows the usage)\n", read.problem.c_str());
    return kRefused;
  }
  // Opened only now, so that --help and a bad option leave the results file untouched.
  FILE* file = results::open(card::kResultsFile);
  if (file == nullptr) return results::kWriteFailed;
  Record record(file);
  // The Check is a temporary, gone at the end of this statement, so it cannot say a line once the
  // file is closed.
  const int status = Check(*read.options, record).run();
  results::close(file);
  return results::exitStatus(status);
}

}  // namespace cardcheck
