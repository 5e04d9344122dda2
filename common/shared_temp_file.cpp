/*
 * Takes an exclusive flock where the file opens; closing the descriptor at destruction releases
 * it.
 */
#include "shared_temp_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace shell {

SharedTempFile::SharedTempFile(const char* name) {
  fd_ = open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // flock needs no write access, so a read-only descriptor will do.
  if (fd_ < 0) fd_ = open(name, O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return;
  while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
}

SharedTempFile::~SharedTempFile() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace shell
