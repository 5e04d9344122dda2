#include "direct_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace cardcheck {

namespace {
constexpr std::size_t kHugePage = 2u << 20;
}  // namespace

void FreeAligned::operator()(unsigned char* bytes) const { std::free(bytes); }

AlignedBuffer alignedBuffer(std::size_t bytes) {
  void* memory = nullptr;
  // A large buffer in huge pages: each direct read or write pins its pages, a few
  // rather than a thousand.
  const std::size_t alignment = bytes >= kHugePage ? kHugePage : kAlignment;
  if (posix_memalign(&memory, alignment, bytes == 0 ? kAlignment : bytes) != 0) throw std::bad_alloc();
  if (alignment == kHugePage) ::madvise(memory, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
  std::memset(memory, 0, bytes);
  return AlignedBuffer(static_cast<unsigned char*>(memory));
}

namespace {

// A file system that does not take O_DIRECT says EINVAL at open.
int openBoth(const char* path, int flags, mode_t mode, bool& direct) {
  int fd = ::open(path, flags | O_DIRECT, mode);
  direct = fd >= 0;
  if (fd < 0 && errno == EINVAL) fd = ::open(path, flags, mode);
  return fd;
}

bool sameFile(int one, int other) {
  struct stat a {}, b {};
  return fstat(one, &a) == 0 && fstat(other, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

// Made buffered, then opened again with O_DIRECT: asked at creation, a refusal comes after
// O_CREAT has made the file, and a buffered retry would meet it under O_EXCL. Asked of the
// open file (fcntl) instead, a file system that stacks on another (overlayfs) takes it and
// fails every read and write later.
DirectFile DirectFile::create(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return DirectFile();
  const int direct = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_DIRECT);
  if (direct >= 0 && sameFile(fd, direct)) {
    ::close(fd);
    return DirectFile(direct, true);
  }
  if (direct >= 0) ::close(direct);
  return DirectFile(fd, false);
}

DirectFile DirectFile::openForReading(const std::string& path) {
  bool direct = false;
  const int fd = openBoth(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0, direct);
  if (fd < 0) return DirectFile();
  struct stat about {};
  if (fstat(fd, &about) != 0 || !S_ISREG(about.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return DirectFile();
  }
  return DirectFile(fd, direct);
}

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
      if (got == 0) errno = 0;  // the file's end
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  return done;
}

bool DirectFile::sync() {
  if (::fdatasync(fd_) != 0) return false;
  if (!direct_) dropPages();
  return true;
}

void DirectFile::dropPages() { ::posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED); }

void DirectFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace cardcheck
