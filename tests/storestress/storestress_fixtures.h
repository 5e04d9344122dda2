// The storage stress test's state put back to its start values, a results file and I/O
// buffer for the phases, data files read and damaged word by word, a small tmpfs of the
// test's own, and report lines checked against pictures.
#pragma once

#include "data_files.h"
#include "io_buffer.h"
#include "patterns.h"
#include "settings.h"

#include "capture_stdout.h"
#include "report_pictures.h"
#include "results_file.h"
#include "temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

inline std::string format(const char* fmt, auto... values) {
  char text[400];
  std::snprintf(text, sizeof text, fmt, values...);
  return text;
}

inline void resetStorestress() {
  storestress::resetSettings();
  storestress::generatePatterns();
  storestress::generateSequences();
  results::resetForTests();
}

// The 32-bit words of one block of a data file on disk.
inline std::vector<std::uint32_t> blockOf(const std::string& name, long block) {
  std::vector<std::uint32_t> words(storestress::blockSize);
  const int fd = open(name.c_str(), O_RDONLY);
  if (fd < 0) return {};
  const ssize_t got = pread(fd, words.data(), storestress::dataSize, block * storestress::dataSize);
  close(fd);
  if (got != storestress::dataSize) return {};
  return words;
}

inline void putWord(const std::string& name, long block, int word, std::uint32_t value) {
  const int fd = open(name.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0) << name;
  ASSERT_EQ(pwrite(fd, &value, sizeof value, block * storestress::dataSize + word * 4L), 4);
  close(fd);
}

inline void copyBlock(const std::string& from, const std::string& to, long block) {
  const std::vector<std::uint32_t> words = blockOf(from, block);
  ASSERT_FALSE(words.empty()) << from;
  const int fd = open(to.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0) << to;
  ASSERT_EQ(pwrite(fd, words.data(), storestress::dataSize, block * storestress::dataSize), storestress::dataSize);
  close(fd);
}

// A fresh folder with the results file open and the I/O buffer allocated, for running
// the phases one at a time; the data files are named as in the current directory.
class PhaseTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    resetStorestress();
    storestress::outfile = results::open("IOlog0.txt");
    ASSERT_NE(storestress::outfile, nullptr);
    ASSERT_TRUE(storestress::allocateIoBuffer(storestress::dataSize, std::malloc));
    ASSERT_TRUE(storestress::formFileNames());
  }
  void TearDown() override {
    storestress::releaseIoBuffer();
    results::close(storestress::outfile);
    storestress::outfile = nullptr;
    TempDirTest::TearDown();
  }

  // Sizes the files as the options P and R would.
  void sized(int patterns, int repeats) {
    storestress::patterns = patterns;
    storestress::repeats = repeats;
    storestress::Mbytes = storestress::fileMbytes();
    storestress::generateSequences();
  }

  // What the results file holds so far.
  std::string record() {
    results::flush(storestress::outfile);
    return readFile("IOlog0.txt");
  }
};

// A tmpfs with the given mount options ("size=16m", "nr_inodes=3") mounted on a new
// folder for the life of the object: a device that really fills, with room or with file
// entries. Mounting needs root; why() says what failed.
class SmallTmpfs {
 public:
  SmallTmpfs(const std::string& folder, const char* mountOptions) : folder_(folder) {
    mkdir(folder.c_str(), 0755);
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, mountOptions) == 0)
      mounted_ = true;
    else
      why_ = std::string("cannot mount a tmpfs for the full-disk case (needs root): ") + std::strerror(errno);
  }
  ~SmallTmpfs() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
    rmdir(folder_.c_str());
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

  // Takes all but about leaveBytes of the free space with one file of the test's own.
  void fillLeaving(long long leaveBytes) const {
    struct statvfs device{};
    ASSERT_EQ(statvfs(folder_.c_str(), &device), 0);
    const long long free = static_cast<long long>(device.f_frsize) * static_cast<long long>(device.f_bfree);
    ASSERT_GT(free, leaveBytes);
    const int fd = open((folder_ + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(posix_fallocate(fd, 0, free - leaveBytes), 0);
    close(fd);
  }

  // The names in the folder, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    return found;
  }

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string why_;
};

