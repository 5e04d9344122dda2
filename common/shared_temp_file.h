// The fixed temporary files (thizPiz.txt and the monitor's) are shared by every program
// started in one folder. A lock held from the command that writes one to the program's
// read of it keeps two programs from reading each other's half-written copy.
#pragma once

namespace shell {

class SharedTempFile {
 public:
  // Waits until no other program of the suite uses the file, creating it where needed.
  // Where the folder allows no file, the program goes on without the lock.
  explicit SharedTempFile(const char* name);
  ~SharedTempFile();
  SharedTempFile(const SharedTempFile&) = delete;
  SharedTempFile& operator=(const SharedTempFile&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace shell
