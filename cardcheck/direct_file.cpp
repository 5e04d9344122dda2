/*
 * Does a file's I/O past the page cache: directly where the file system accepts O_DIRECT,
 * otherwise buffered with the pages dropped. create() and openForReading() both go through
 * openBoth(), which settles the mode, and the object then owns the descriptor until close(), a
 * move or the destructor. writeAt() and readAt() loop until the whole size is done and leave the
 * reason for a short count in errno. A buffered file needs sync() between writing and reading
 * back.
 */
#include "direct_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace cardcheck {

void FreeAligned::operator()(unsigned char* bytes) const { std::free(bytes); }

AlignedBuffer alignedBuffer(std::size_t bytes) {
  void* memory = nullptr;
  // posix_memalign may return a null pointer for size 0, so one block is asked for instead.
  if (posix_memalign(&memory, kAlignment, bytes == 0 ? kAlignment : bytes) != 0) throw std::bad_alloc();
  std::memset(memory, 0, bytes);
  return AlignedBuffer(static_cast<unsigned char*>(memory));
}

namespace {

// Opened plainly, then O_DIRECT asked of the open file: a file system that does not take
// it says EINVAL there. Asked at open instead, the refusal comes after O_CREAT has made the
// file, and the buffered retry then meets its own file under O_EXCL.
int openBoth(const char* path, int flags, mode_t mode, bool& direct) {
  const int fd = ::open(path, flags, mode);
  direct = false;
  if (fd < 0) return fd;
  const int now = ::fcntl(fd, F_GETFL);
  direct = now >= 0 && ::fcntl(fd, F_SETFL, now | O_DIRECT) == 0;
  return fd;
}

}  // namespace

DirectFile DirectFile::create(const std::string& path) {
  bool direct = false;
  const int fd = openBoth(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600, direct);
  return fd < 0 ? DirectFile() : DirectFile(fd, direct);
}

DirectFile DirectFile::openForReading(const std::string& path) {
  bool direct = false;
  // O_NONBLOCK keeps the open from waiting on a FIFO of that name; the fstat below then turns it
  // away.
  const int fd = openBoth(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0, direct);
  if (fd < 0) return DirectFile();
  struct stat about {};
  if (fstat(fd, &about) != 0 || !S_ISREG(about.st_mode)) {
    ::close(fd);
    // Set after the close, which could change errno.
    errno = EINVAL;
    return DirectFile();
  }
  return DirectFile(fd, direct);
}

// The source is left with -1, so its destructor does not close the descriptor now owned here.
DirectFile::DirectFile(DirectFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), direct_(other.direct_) {}

DirectFile& DirectFile::operator=(DirectFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    direct_ = other.direct_;
  }
  return *this;
}

DirectFile::~DirectFile() { close(); }

std::size_t DirectFile::writeAt(const unsigned char* bytes, std::size_t size, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t wrote = ::pwrite(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) break;
    // A write of 0 bytes sets no errno, so one is given here, and the loop ends instead of
    // spinning.
    if (wrote == 0) {
      errno = ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return done;
}

std::size_t DirectFile::readAt(unsigned char* bytes, std::size_t size, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // An errno of 0 tells the caller that a short count means the end, not a failed read.
      if (got == 0) errno = 0;  // the file's end
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  return done;
}

bool DirectFile::sync() {
  if (::fdatasync(fd_) != 0) return false;
  // The order matters: POSIX_FADV_DONTNEED passes over pages not yet written back.
  if (!direct_) dropPages();
  return true;
}

void DirectFile::dropPages() { ::posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED); }

void DirectFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace cardcheck
