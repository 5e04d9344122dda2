#include "data_files.h"

#include "settings.h"

#include "process_setup.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace storestress {

namespace {

int directFlag() { return fileCache ? 0 : O_DIRECT; }

// What the signal handler may use: fixed copies of the names, which file each name led
// to when this program opened it for writing, and a count it can read at any moment.
char namesForSignal[files][kNameChars];
struct FileIdentity {
  dev_t device;
  ino_t inode;
};
FileIdentity written[files];
volatile sig_atomic_t filesMade = 0;
volatile sig_atomic_t keepWhenEnded = 0;
struct sigaction earlierInt {};
struct sigaction earlierTerm {};

// Removes data file n only while its name still leads to the file this program wrote:
// whatever else holds the name (a link, a FIFO, a folder) is not the program's.
void removeWritten(int n) {
  struct stat entry {};
  if (lstat(namesForSignal[n], &entry) == 0 && S_ISREG(entry.st_mode) && entry.st_dev == written[n].device &&
      entry.st_ino == written[n].inode)
    unlink(namesForSignal[n]);
}

void removeThenEnd(int sig) {
  if (keepWhenEnded == 0) {
    const int made = filesMade;
    for (int n = 0; n < made && n < files; ++n) removeWritten(n);
  }
  filesMade = 0;
  const struct sigaction& earlier = sig == SIGINT ? earlierInt : earlierTerm;
  if (earlier.sa_handler != SIG_DFL && earlier.sa_handler != SIG_IGN) {
    earlier.sa_handler(sig);
    return;
  }
  // Held until this handler returns, then delivered with its default action.
  std::signal(sig, SIG_DFL);
  raise(sig);
}

// Why a data file's name cannot be written: said on standard error, beside the fault
// line of the record.
void refuse(const char* name, mode_t mode, nlink_t links = 1) {
  if (S_ISLNK(mode)) {
    std::fprintf(stderr, "%s: %s is a symbolic link: data files are never written through one\n",
                 program_invocation_short_name, name);
    return;
  }
  const char* kind = S_ISDIR(mode)                    ? "a folder"
                     : S_ISFIFO(mode)                 ? "a FIFO"
                     : S_ISCHR(mode) || S_ISBLK(mode) ? "a device node"
                     : S_ISREG(mode) && links > 1     ? "a file with other links"
                                                      : "no regular file";
  std::fprintf(stderr, "%s: %s is %s: data files are written to a file of their own only\n",
               program_invocation_short_name, name, kind);
}

}  // namespace

std::string dataFileName(const std::string& path, int log, int n) {
  return path + "ztestz" + std::to_string(log) + std::to_string(n);
}

bool formFileNames() {
  for (int n = 0; n < files; ++n) {
    fileNames[n] = dataFileName(filePath, testlog, n);
    if (fileNames[n].size() >= kNameChars) return false;
  }
  filesMade = 0;
  for (int n = 0; n < files; ++n) std::memcpy(namesForSignal[n], fileNames[n].c_str(), fileNames[n].size() + 1);
  return true;
}

int openForWriting(int n) {
  const char* name = fileNames[n].c_str();
  // A device node is not even opened; a link is never followed.
  struct stat entry {};
  if (lstat(name, &entry) == 0 && !S_ISREG(entry.st_mode)) {
    refuse(name, entry.st_mode);
    return -1;
  }
  int fd;
  {
    // Opened and known together, so that an ending signal between leaves no file behind.
    const process::HoldEndingSignals hold;
    fd = open(name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | directFlag(), 0660);
    if (fd < 0) {
      if (errno == ELOOP) refuse(name, S_IFLNK);
      return -1;
    }
    // Only a file of this name alone is the program's to fill (and to remove).
    if (fstat(fd, &entry) != 0 || !S_ISREG(entry.st_mode) || entry.st_nlink != 1) {
      refuse(name, entry.st_mode, entry.st_nlink);
      close(fd);
      return -1;
    }
    written[n] = {entry.st_dev, entry.st_ino};
    if (filesMade < n + 1) filesMade = n + 1;
  }
  if (ftruncate(fd, 0) != 0 || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int openForReading(int n) {
  const int fd = open(fileNames[n].c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | directFlag());
  if (fd < 0) return -1;
  struct stat entry {};
  if (fstat(fd, &entry) != 0 || !S_ISREG(entry.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void removeDataFiles(int count) {
  const int made = filesMade;
  for (int n = 0; n < count && n < made && n < files; ++n) removeWritten(n);
  filesMade = 0;
}

void removeDataFilesWhenEnded() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action{};
  action.sa_handler = removeThenEnd;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  for (int sig : {SIGINT, SIGTERM}) {
    struct sigaction& earlier = sig == SIGINT ? earlierInt : earlierTerm;
    // A signal ignored by whoever started the program stays ignored.
    if (sigaction(sig, nullptr, &earlier) == 0 && earlier.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
}

void keepDataFilesWhenEnded(bool keep) { keepWhenEnded = keep ? 1 : 0; }

}  // namespace storestress
