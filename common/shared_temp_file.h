// The fixed temporary files (thizPiz.txt and the monitor's) are shared by every program
// started in one folder. A lock held from the command that writes one to the program's
// read of it keeps two programs from reading each other's half-written copy.
//
// The commands write them by name, so each is made a regular file of the folder's own
// before its command runs: a link, FIFO or socket of that name is removed (never
// followed, never waited on), and where a folder or a device node holds the name the
// file is not in place and the reading it carries is not available.
#pragma once

#include <cstdio>
#include <string>

namespace shell {

class SharedTempFile {
 public:
  enum class Lock { take, none };

  // Makes the file ready and, with Lock::take, waits until no other program of the suite
  // uses it. Where the folder allows no file, the program goes on without it.
  explicit SharedTempFile(const char* name, Lock lock = Lock::take);
  ~SharedTempFile();
  SharedTempFile(const SharedTempFile&) = delete;
  SharedTempFile& operator=(const SharedTempFile&) = delete;

  // Whether the file is in place for a command to write into.
  bool inPlace() const { return fd_ >= 0; }

  // Replaces what the file holds with text (for what the program writes itself); false
  // when that failed or the file is not in place.
  bool replaceWith(const std::string& text) const;

  // The file as the command left it, open for reading from its start (the caller closes
  // it); null where it is not in place, or its name no longer leads to this file.
  FILE* reopen() const;

 private:
  std::string name_;
  int fd_ = -1;
};

}  // namespace shell
