#include "data_files.h"

#include "settings.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace storestress {

namespace {

int directFlag() { return fileCache ? 0 : O_DIRECT; }

// What the signal handler may use: fixed copies of the names and a count it can read
// at any moment.
char namesForSignal[files][kNameChars];
volatile sig_atomic_t filesMade = 0;
volatile sig_atomic_t keepWhenEnded = 0;
struct sigaction earlierInt {};
struct sigaction earlierTerm {};

void removeThenEnd(int sig) {
  if (keepWhenEnded == 0) {
    const int made = filesMade;
    for (int n = 0; n < made && n < files; ++n) unlink(namesForSignal[n]);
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
  // Counted before the open, so that a signal during it leaves no file behind.
  if (filesMade < n + 1) filesMade = n + 1;
  return open(fileNames[n].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | directFlag(), 0660);
}

int openForReading(int n) { return open(fileNames[n].c_str(), O_RDONLY | O_CLOEXEC | directFlag()); }

void removeDataFiles(int count) {
  for (int n = 0; n < count && n < files; ++n) unlink(fileNames[n].c_str());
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
