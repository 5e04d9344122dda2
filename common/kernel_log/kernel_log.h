// The kernel's log during a session: /dev/kmsg opened at the session's start and
// positioned at its end, read without blocking on a thread of its own, each record dated
// on the session's clock from its own timestamp and sorted into its class. Only the
// kernel's own records (facility 0) count; what users wrote there is counted apart.
#pragma once

#include "kernel_classes.h"
#include "kmsg_record.h"

#include <array>
#include <map>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kernel_log {

inline constexpr const char* kKmsgPath = "/dev/kmsg";
// Names another log to read in /dev/kmsg's record format (a file or FIFO): the tests'.
inline constexpr const char* kKmsgPathVariable = "SUITE_KMSG";
// kKmsgPath, or the path the variable names.
std::string kmsgPath();

// Each class keeps its first lines whole; the rest are counted.
inline constexpr std::size_t kLinesKept = 20;

struct Line {
  Class cls = Class::other;
  double at = 0;  // session seconds, from the record's own timestamp
  int level = 0;
  int facility = 0;
  std::string text;  // escaped (escapedText)
  bool cut = false;
};

struct ClassSeen {
  long long count = 0;
  double first = -1;  // session seconds
  double last = -1;
  std::vector<Line> lines;  // the first kLinesKept
  // Every line by the tenth of a session second it is dated in (floor(at * 10)): a flood
  // costs one entry a tenth, however many lines it has.
  std::map<long long, long long> byTenth;
};

// What the log said during the session.
struct Seen {
  std::string path;
  bool read = false;    // opened and read from the session's start
  std::string notRead;  // why not, in words ("/dev/kmsg needs root (kernel.dmesg_restrict=1)")
  std::array<ClassSeen, kClasses> classes;
  long long records = 0;          // of every facility, dated within the session
  long long othersRecords = 0;    // of another facility than the kernel's (users' lines)
  std::vector<Line> othersLines;  // their first kLinesKept, of class other: they never count
  long long overwritten = 0;      // lost to the ring before they were read (sequence gaps)
  bool overwrittenUncounted = false;  // the ring moved on, and no record after it told how far
  long long unreadable = 0;       // lines not in the record format
  long long cut = 0;              // longer than the kernel's limit, or cut at the end
  long long outside = 0;          // dated before the session's start, or later than the reading
  std::string failure;            // the read failed mid-session, in the system's words
  double failedAt = -1;           // session seconds
  // The first under-voltage line, where the kernel logged one.
  double underVoltageAt = -1;

  const ClassSeen& of(Class c) const { return classes[static_cast<std::size_t>(c)]; }
  // Any class seen at all.
  bool anything() const;
  // The counted lines dated after from and up to to (session seconds), to the tenth.
  long long linesIn(double from, double to) const;
  // The gap, said as such: "kernel log: 120 records were overwritten before they could be
  // read"; empty where none was lost.
  std::string gapWords() const;
};

// The lines counted since the last take that a live reader is given, at most these: a
// flood between two takes costs no more.
inline constexpr std::size_t kFreshMost = 1000;

// Adds records to a Seen: the counts, the first and last moments and the first lines;
// where fresh is given, each counted line to it too (up to kFreshMost).
class Tally {
 public:
  explicit Tally(Seen& seen, std::vector<Line>* fresh = nullptr) : seen_(seen), fresh_(fresh) {}
  // A record dated at session seconds; its class among ours.
  void add(const Record& record, double at, const OwnProcess& ours);
  // A record read: the sequence number it follows on tells how many the ring lost.
  void sequence(unsigned long long number);

 private:
  Seen& seen_;
  std::vector<Line>* fresh_;
  bool haveSequence_ = false;
  unsigned long long next_ = 0;
};

class KernelLog {
 public:
  // Opens the log at path O_RDONLY|O_NONBLOCK, at its end for the kernel's device (a file
  // or FIFO from its start: records dated before the session are counted outside).
  // monotonicStart: CLOCK_MONOTONIC's seconds at the session's start (the clock of the
  // kernel's timestamps).
  KernelLog(std::string path, double monotonicStart);
  ~KernelLog();
  KernelLog(const KernelLog&) = delete;
  KernelLog& operator=(const KernelLog&) = delete;

  bool readable() const { return fd_ >= 0; }
  // The thread that reads as records come; nothing where the log is not readable.
  void start();
  // A program the session started, for the copies' class.
  void addOwnProcess(long pid);
  // Stops the thread, reads what is left and gives what was seen.
  Seen finish();
  // What was seen so far (the live outputs').
  Seen snapshot() const;
  // Each class's count so far, without a copy of the rest (the live metrics', often).
  std::array<long long, kClasses> counts() const;
  // The kernel's counted lines since the last take, in the order read (the stream's).
  std::vector<Line> takeFresh();
  // Reads all that is there now, on the caller's thread; the records read. For a
  // reading without the thread (the bench).
  long long readNow();

  // CLOCK_MONOTONIC now, in seconds.
  static double monotonicNow();

 private:
  void loop();
  void take(std::string_view line);
  double sessionNow() const { return monotonicNow() - monotonicStart_; }

  const double monotonicStart_;
  int fd_ = -1;
  bool device_ = false;  // a character device: one record a read, poll() says when
  int wake_[2] = {-1, -1};
  std::string partial_;  // a line whose end has not come yet
  bool skipping_ = false;  // the rest of a line longer than the limit
  bool ended_ = false;  // the read failed: nothing more is read
  std::vector<char> buffer_;
  mutable std::mutex lock_;
  Seen seen_;
  std::vector<Line> fresh_;
  Tally tally_{seen_, &fresh_};
  std::set<long> ours_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
};

}  // namespace kernel_log
