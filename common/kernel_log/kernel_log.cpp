/*
 * Follows a kernel log during a session and turns its bytes into dated, counted lines. readNow()
 * joins bytes into lines, take() parses and dates a line, and Tally sorts it into seen_ and, for
 * live readers, fresh_. Between start() and finish() this runs on a thread of its own that holds
 * lock_ while it reads; snapshot(), counts() and takeFresh() use the same lock. finish() joins the
 * thread before it reads the remainder itself.
 */
#include "kernel_log.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kernel_log {

namespace {

// A reading of the log's timestamps this far past the reading is no kernel's.
constexpr double kFutureSlack = 1.0;
// The kernel's clock (sched_clock) runs up to a few milliseconds behind CLOCK_MONOTONIC:
// a record dated this little before the start is the session's, at its start.
constexpr double kPastSlack = 0.25;
// Between two looks at a file or FIFO (they cannot be waited on).
constexpr int kFileLookMs = 100;
// Records read in one go before the lock is let go for the session's own thread.
constexpr int kBatch = 256;

std::string dmesgRestrict() {
  std::FILE* file = std::fopen("/proc/sys/kernel/dmesg_restrict", "r");
  if (file == nullptr) return {};
  int value = -1;
  const bool read = std::fscanf(file, "%d", &value) == 1;
  std::fclose(file);
  return read ? std::to_string(value) : std::string();
}

// error is errno's value taken by the caller: dmesgRestrict() opens a file of its own and may
// change errno. Where the setting cannot be read it gives an empty string, and the message falls
// back to the system's words.
std::string whyNotOpened(const std::string& path, int error) {
  if ((error == EPERM || error == EACCES) && path == kKmsgPath && dmesgRestrict() == "1")
    return path + " needs root (kernel.dmesg_restrict=1)";
  if (error == ENOENT && path == kKmsgPath) return path + " does not exist here (no kernel log, as in a container)";
  return path + ": " + std::strerror(error);
}

}  // namespace

std::string kmsgPath() {
  const char* path = std::getenv(kKmsgPathVariable);
  return path != nullptr && *path != '\0' ? path : kKmsgPath;
}

bool Seen::anything() const {
  for (const ClassSeen& c : classes)
    if (c.count > 0) return true;
  return false;
}

// Both ends are rounded down to a tenth, and the tenth of from is left out while that of to is
// counted: from 2.0 to 2.5 sums the entries 21 to 25. Adjoining spans therefore share no line.
long long Seen::linesIn(double from, double to) const {
  long long lines = 0;
  for (const ClassSeen& c : classes) {
    const auto end = c.byTenth.upper_bound(static_cast<long long>(std::floor(to * 10)));
    for (auto at = c.byTenth.upper_bound(static_cast<long long>(std::floor(from * 10))); at != end; ++at)
      lines += at->second;
  }
  return lines;
}

std::string Seen::gapWords() const {
  if (overwritten > 0)
    return "kernel log: " + std::to_string(overwritten) + (overwritten == 1 ? " record was" : " records were") +
           " overwritten before they could be read";
  if (overwrittenUncounted) return "kernel log: records were overwritten before they could be read";
  return {};
}

// The first record sets the starting point and counts no loss. After number 100, next_ is 101; if
// 105 follows, 101 to 104 are lost and 4 is added. A number below next_ adds nothing and leaves
// next_ where it is.
void Tally::sequence(unsigned long long number) {
  if (haveSequence_ && number > next_) seen_.overwritten += static_cast<long long>(number - next_);
  if (!haveSequence_ || number >= next_) next_ = number + 1;
  haveSequence_ = true;
}

void Tally::add(const Record& record, double at, const OwnProcess& ours) {
  ++seen_.records;
  if (record.cut) ++seen_.cut;
  if (record.facility != 0) {
    ++seen_.othersRecords;
    if (seen_.othersLines.size() < kLinesKept)
      seen_.othersLines.push_back(Line{Class::other, at, record.level, record.facility, record.text, record.cut});
    return;
  }
  const std::optional<Class> cls = classify(record, ours);
  if (!cls) return;
  ClassSeen& c = seen_.classes[static_cast<std::size_t>(*cls)];
  ++c.count;
  // -1 marks a moment not yet set, so at must not be negative here; the callers raise a slightly
  // early date to 0 and turn away earlier ones.
  if (c.first < 0) c.first = at;
  c.last = at;
  ++c.byTenth[static_cast<long long>(std::floor(at * 10))];
  if (c.lines.size() < kLinesKept) c.lines.push_back(Line{*cls, at, record.level, 0, record.text, record.cut});
  if (fresh_ != nullptr && fresh_->size() < kFreshMost)
    fresh_->push_back(Line{*cls, at, record.level, 0, record.text, record.cut});
  if (*cls == Class::supply && seen_.underVoltageAt < 0 && isUnderVoltage(record.text)) seen_.underVoltageAt = at;
}

double KernelLog::monotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

KernelLog::KernelLog(std::string path, double monotonicStart) : monotonicStart_(monotonicStart) {
  seen_.path = path;
  fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0) {
    seen_.notRead = whyNotOpened(path, errno);
    return;
  }
  struct stat status {};
  if (fstat(fd_, &status) != 0 || !(S_ISCHR(status.st_mode) || S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode))) {
    seen_.notRead = path + ": not a device, file or FIFO";
    close(fd_);
    fd_ = -1;
    return;
  }
  device_ = S_ISCHR(status.st_mode);
  // The kernel's device starts at its oldest record: only what comes from now counts.
  // Some kernels leave it at the last record before the end; its date tells it apart.
  if (device_) lseek(fd_, 0, SEEK_END);
  seen_.read = true;
  buffer_.resize(kMostRecordBytes * 2);
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
}

// finish() joins the thread first; closing fd_ while it still read could let the number be reused
// for another file.
KernelLog::~KernelLog() {
  finish();
  if (fd_ >= 0) close(fd_);
  for (const int fd : wake_)
    if (fd >= 0) close(fd);
}

// A faulting process is looked up when its line is read and not again later, so the pid has to be
// here before then.
void KernelLog::addOwnProcess(long pid) {
  const std::lock_guard<std::mutex> hold(lock_);
  ours_.insert(pid);
}

void KernelLog::start() {
  if (fd_ < 0 || thread_.joinable()) return;
  thread_ = std::thread([this] { loop(); });
}

void KernelLog::loop() {
  while (!stopping_.load()) {
    readNow();
    if (ended_) return;
    // A device is waited on without a time limit, until a record comes or finish() writes to the
    // pipe. For a file or FIFO the second entry is left out, and the wait is a pause that finish()
    // can cut short.
    pollfd waits[2] = {{wake_[0], POLLIN, 0}, {fd_, POLLIN, 0}};
    poll(waits, device_ ? 2 : 1, device_ ? -1 : kFileLookMs);
  }
}

Seen KernelLog::finish() {
  // The flag is set before the byte is written, so the woken thread finds it. The byte is never
  // read back, which keeps the pipe readable even if the thread reaches poll() after the write.
  stopping_.store(true);
  if (wake_[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(wake_[1], &byte, 1);
  }
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0 && !ended_) readNow();
  // Taken after readNow(), which locks the same non-recursive mutex.
  const std::lock_guard<std::mutex> hold(lock_);
  // A line whose end never came: the record cut in the middle, kept as far as it goes.
  if (!partial_.empty() && !skipping_) {
    std::string rest;
    // Emptying partial_ keeps a second finish(), as from the destructor, from counting the same
    // line again.
    rest.swap(partial_);
    if (rest[0] != ' ') {
      if (std::optional<Record> record = parseRecord(rest)) {
        record->cut = true;
        double at = static_cast<double>(record->microseconds) / 1e6 - monotonicStart_;
        if (at < 0 && at > -kPastSlack) at = 0;
        tally_.sequence(record->sequence);
        if (at < 0) ++seen_.outside;
        else tally_.add(*record, at, [this](long pid) { return ours_.count(pid) > 0; });
      } else {
        ++seen_.unreadable;
      }
    }
  }
  partial_.clear();
  return seen_;
}

Seen KernelLog::snapshot() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return seen_;
}

std::array<long long, kClasses> KernelLog::counts() const {
  std::array<long long, kClasses> counts{};
  const std::lock_guard<std::mutex> hold(lock_);
  for (std::size_t c = 0; c < kClasses; ++c) counts[c] = seen_.classes[c].count;
  return counts;
}

std::vector<Line> KernelLog::takeFresh() {
  std::vector<Line> lines;
  const std::lock_guard<std::mutex> hold(lock_);
  lines.swap(fresh_);
  return lines;
}

void KernelLog::take(std::string_view line) {
  if (line.empty() || line[0] == ' ') return;  // a continuation: the record's dictionary
  std::optional<Record> record = parseRecord(line);
  if (!record) {
    ++seen_.unreadable;
    return;
  }
  record->cut = line.size() >= kMostRecordBytes;
  // Done before the date is checked: a record outside the session still moves the sequence on, or
  // it would look overwritten.
  tally_.sequence(record->sequence);
  double at = static_cast<double>(record->microseconds) / 1e6 - monotonicStart_;
  // A date of -0.1 becomes 0; -0.25 or earlier stays negative and counts as outside.
  if (at < 0 && at > -kPastSlack) at = 0;
  if (at < 0 || at > sessionNow() + kFutureSlack) {
    ++seen_.outside;
    return;
  }
  tally_.add(*record, at, [this](long pid) { return ours_.count(pid) > 0; });
}

long long KernelLog::readNow() {
  if (fd_ < 0 || ended_) return 0;
  long long records = 0;
  for (;;) {
    // The lock is let go after kBatch rounds and taken anew for the next, so a flood cannot hold
    // it from start to end.
    std::unique_lock<std::mutex> hold(lock_);
    for (int i = 0; i < kBatch; ++i) {
      const ssize_t got = read(fd_, buffer_.data(), buffer_.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && errno == EPIPE) {
        // The ring moved past the next record; the sequence numbers after tell how far.
        seen_.overwrittenUncounted = true;
        continue;
      }
      if (got < 0 && errno == EAGAIN) return records;
      if (got < 0) {
        seen_.failure = std::strerror(errno);
        seen_.failedAt = sessionNow();
        ended_ = true;
        return records;
      }
      if (got == 0) return records;  // a file's end, or a FIFO without a writer: more may come
      std::string_view bytes(buffer_.data(), static_cast<std::size_t>(got));
      while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end);
        // Between reads partial_ stays shorter than kMostRecordBytes, so the subtraction below
        // cannot wrap. With 8000 bytes held and a piece of 500, 192 are added, the 8192 go to
        // take(), and the last 308 are dropped.
        if (skipping_) {
          if (end != std::string_view::npos) skipping_ = false;
        } else if (partial_.size() + piece.size() >= kMostRecordBytes) {
          // Longer than any record of the kernel's: kept cut, its rest left unread.
          partial_.append(piece.substr(0, kMostRecordBytes - partial_.size()));
          take(partial_);
          ++records;
          partial_.clear();
          skipping_ = end == std::string_view::npos;
        } else if (end == std::string_view::npos) {
          partial_.append(piece);
        } else if (partial_.empty()) {
          take(piece);
          ++records;
        } else {
          partial_.append(piece);
          take(partial_);
          ++records;
          partial_.clear();
        }
        if (end == std::string_view::npos) break;
        bytes.remove_prefix(end + 1);
      }
    }
  }
}

}  // namespace kernel_log
