// Captures what the code under test writes to standard output (C stdio and children
// started through the shell alike) by pointing descriptor 1 at a file for a while.
#pragma once

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

class CaptureStdout {
 public:
  CaptureStdout() {
    char pattern[] = "/tmp/suite-stdout-XXXXXX";
    fd_ = mkstemp(pattern);
    path_ = pattern;
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    dup2(fd_, STDOUT_FILENO);
  }
  ~CaptureStdout() {
    restore();
    unlink(path_.c_str());
  }
  CaptureStdout(const CaptureStdout&) = delete;
  CaptureStdout& operator=(const CaptureStdout&) = delete;

  // Stops capturing and returns everything written meanwhile.
  std::string finish() {
    restore();
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    close(fd_);
    saved_ = -1;
  }
  std::string path_;
  int fd_ = -1;
  int saved_ = -1;
};
