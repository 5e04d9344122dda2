// A file of the check's own whose reads never come from the page cache: opened with
// O_DIRECT, or where the file system refuses it, buffered, with the data synced
// (fdatasync) and the file's pages dropped (POSIX_FADV_DONTNEED) before it is read back.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace cardcheck {

// Buffers for direct I/O: aligned to the block, so the kernel takes them as they stand.
inline constexpr std::size_t kAlignment = 4096;
struct FreeAligned {
  void operator()(unsigned char* bytes) const;
};
using AlignedBuffer = std::unique_ptr<unsigned char[], FreeAligned>;
AlignedBuffer alignedBuffer(std::size_t bytes);  // zeroed

class DirectFile {
 public:
  // Makes the file anew beside nothing (O_CREAT|O_EXCL|O_NOFOLLOW, own-only): a name that
  // is taken, by a link or anything else, is never opened. errno says why on failure.
  static DirectFile create(const std::string& path);
  // Opens a file the check made, for reading (O_NOFOLLOW; a regular file only).
  static DirectFile openForReading(const std::string& path);

  DirectFile() = default;
  DirectFile(DirectFile&& other) noexcept;
  DirectFile& operator=(DirectFile&& other) noexcept;
  DirectFile(const DirectFile&) = delete;
  DirectFile& operator=(const DirectFile&) = delete;
  ~DirectFile();

  bool isOpen() const { return fd_ >= 0; }
  // Whether O_DIRECT was taken; when not, reads come after sync() and dropPages().
  bool direct() const { return direct_; }
  int fd() const { return fd_; }

  // The whole buffer at offset (both multiples of 4096 for direct I/O), retried over short
  // writes and EINTR: the bytes written, short only where an error stopped it (errno).
  std::size_t writeAt(const unsigned char* bytes, std::size_t size, std::uint64_t offset);
  std::size_t readAt(unsigned char* bytes, std::size_t size, std::uint64_t offset);
  // fdatasync; for a buffered file then the file's pages dropped from the cache.
  bool sync();
  void dropPages();
  void close();

 private:
  DirectFile(int fd, bool direct) : fd_(fd), direct_(direct) {}
  int fd_ = -1;
  bool direct_ = false;
};

}  // namespace cardcheck
