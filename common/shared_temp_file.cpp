#include "shared_temp_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shell {

namespace {

// Rounds of looking again when another program changed the name meanwhile.
constexpr int kRounds = 8;

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The name's regular file, opened without following a link and without a wait: made
// anew where a link, FIFO or socket held the name. -1 where a folder or a device node
// holds it, or the folder allows no file.
int openRegular(const char* name) {
  for (int round = 0; round < kRounds; ++round) {
    struct stat entry{};
    if (lstat(name, &entry) != 0) {
      if (errno != ENOENT) return -1;
      const int made = open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (made >= 0 || errno != EEXIST) return made;
      continue;
    }
    if (S_ISLNK(entry.st_mode) || S_ISFIFO(entry.st_mode) || S_ISSOCK(entry.st_mode)) {
      if (unlink(name) != 0 && errno != ENOENT) return -1;
      continue;
    }
    if (!S_ISREG(entry.st_mode)) return -1;
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = open(name, O_RDWR | kFlags);
    // A file the program may read but not write: the command cannot replace it either.
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) fd = open(name, O_RDONLY | kFlags);
    if (fd < 0) {
      if (errno == ELOOP || errno == ENXIO || errno == ENOENT) continue;
      return -1;
    }
    struct stat opened{};
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && sameFile(opened, entry)) {
      (void)fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    close(fd);
  }
  return -1;
}

// Whether the name still leads to the open file, with no link between.
bool stillNamed(const char* name, int fd) {
  struct stat entry{};
  struct stat opened{};
  return lstat(name, &entry) == 0 && S_ISREG(entry.st_mode) && fstat(fd, &opened) == 0 && sameFile(entry, opened);
}

}  // namespace

SharedTempFile::SharedTempFile(const char* name, Lock lock) : name_(name) {
  for (int round = 0; round < kRounds; ++round) {
    fd_ = openRegular(name);
    if (fd_ < 0 || lock == Lock::none) return;
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
    // Made anew by another program while this one waited: its lock is on the new file.
    if (stillNamed(name, fd_)) return;
    close(fd_);
    fd_ = -1;
  }
}

SharedTempFile::~SharedTempFile() {
  if (fd_ >= 0) close(fd_);
}

bool SharedTempFile::replaceWith(const std::string& text) const {
  if (fd_ < 0 || ftruncate(fd_, 0) != 0) return false;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

FILE* SharedTempFile::reopen() const {
  if (fd_ < 0 || !stillNamed(name_.c_str(), fd_)) return nullptr;
  const int fd = open(name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat mine{};
  struct stat opened{};
  FILE* file = nullptr;
  if (fstat(fd_, &mine) == 0 && fstat(fd, &opened) == 0 && sameFile(mine, opened)) file = fdopen(fd, "r");
  if (file == nullptr) close(fd);
  return file;
}

}  // namespace shell
