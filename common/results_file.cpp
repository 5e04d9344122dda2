#include "results_file.h"

#include "process_setup.h"

#include <cerrno>
#include <cstring>
#include <errno.h>
#include <fcntl.h>
#include <stdio_ext.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace results {

namespace {

std::string recordName;
bool anyFailure = false;

// The results file opened last: its size when opened, below which nothing is ever taken
// back, and whether a write of it failed, after which it takes no more text.
FILE* record = nullptr;
off_t sizeAtOpen = 0;
bool recordEnded = false;

// Large enough for any block a program writes between two flushes.
constexpr std::size_t kBufferBytes = 1 << 16;

const char* nameForMessage() { return recordName.empty() ? "the results file" : recordName.c_str(); }

// After a failed write the file may end in part of a line: it is cut back to its last
// line end, never below what it held when opened.
void keepWholeLines(FILE* file) {
  const int fd = fileno(file);
  struct stat status{};
  if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return;
  off_t end = status.st_size;
  char chunk[4096];
  while (end > sizeAtOpen) {
    const off_t from = end - sizeAtOpen > static_cast<off_t>(sizeof chunk) ? end - static_cast<off_t>(sizeof chunk)
                                                                            : sizeAtOpen;
    const ssize_t got = pread(fd, chunk, static_cast<std::size_t>(end - from), from);
    if (got != end - from) return;  // unreadable: leave the file as it is
    const void* lineEnd = memrchr(chunk, '\n', static_cast<std::size_t>(got));
    if (lineEnd != nullptr) {
      end = from + (static_cast<const char*>(lineEnd) - chunk) + 1;
      break;
    }
    end = from;
  }
  if (end < status.st_size) (void)ftruncate(fd, end);
}

// What sits in the results file's place where it is no regular file.
const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device node";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

void refuse(const char* name, mode_t mode) {
  if (S_ISLNK(mode))
    std::fprintf(stderr, "%s: %s is a symbolic link: results are never written through one\n",
                 program_invocation_short_name, name);
  else
    std::fprintf(stderr, "%s: %s is %s, not a regular file: results are written to a regular file only\n",
                 program_invocation_short_name, name, kindOf(mode));
}

// The results file opened for appending and reading, as "a+" does, but only where it is
// a regular file (or none yet): a link is never followed, and a FIFO or a device in its
// place is neither waited on nor written.
FILE* openRegular(const char* name) {
  struct stat entry{};
  if (lstat(name, &entry) == 0 && !S_ISREG(entry.st_mode)) {
    refuse(name, entry.st_mode);
    return nullptr;
  }
  const int fd = ::open(name, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int error = errno;
    // A link put in its place after the look.
    if (error == ELOOP) refuse(name, S_IFLNK);
    else std::fprintf(stderr, "%s: cannot open %s: %s\n", program_invocation_short_name, name, std::strerror(error));
    return nullptr;
  }
  if (fstat(fd, &entry) != 0 || !S_ISREG(entry.st_mode)) {
    refuse(name, entry.st_mode);
    ::close(fd);
    return nullptr;
  }
  (void)fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* file = fdopen(fd, "a+");
  if (file == nullptr) ::close(fd);
  return file;
}

}  // namespace

FILE* open(const char* name) {
  FILE* file = openRegular(name);
  if (file == nullptr) return nullptr;
  std::setvbuf(file, nullptr, _IOFBF, kBufferBytes);
  recordName = name;
  record = file;
  struct stat status{};
  sizeAtOpen = fstat(fileno(file), &status) == 0 ? status.st_size : 0;
  recordEnded = false;
  return file;
}

void noteFailure(const char* name, int error) { noteFailure(name, std::strerror(error)); }

void noteFailure(const char* name, const char* why) {
  if (anyFailure) return;
  anyFailure = true;
  std::fprintf(stderr, "%s: cannot write %s: %s\n", program_invocation_short_name, name, why);
}

bool flush(FILE* file) {
  if (file == nullptr) return true;
  int error = 0;
  {
    const process::HoldEndingSignals hold;
    if (file == record && recordEnded) {
      // A line written after a lost one would make the record look whole.
      __fpurge(file);
      return false;
    }
    errno = 0;
    if (std::fflush(file) != 0 || std::ferror(file)) error = errno != 0 ? errno : EIO;
    if (error != 0 && file == record) {
      __fpurge(file);
      keepWholeLines(file);
      recordEnded = true;
      // Whatever the stream still writes out by itself (a full buffer, the close) goes
      // nowhere.
      const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
      if (nowhere >= 0) {
        dup2(nowhere, fileno(file));
        ::close(nowhere);
      }
    }
  }
  if (error == 0) return true;
  noteFailure(nameForMessage(), error);
  return false;
}

bool close(FILE* file) {
  if (file == nullptr) return true;
  bool written = flush(file);
  int error = 0;
  {
    const process::HoldEndingSignals hold;
    if (std::fclose(file) != 0 && written) error = errno != 0 ? errno : EIO;
    if (file == record) record = nullptr;
  }
  if (error != 0) {
    noteFailure(nameForMessage(), error);
    written = false;
  }
  return written;
}

bool failed() { return anyFailure; }

int exitStatus(int normal) { return anyFailure ? kWriteFailed : normal; }

void resetForTests() { anyFailure = false; }

}  // namespace results
