#include "results_file.h"

#include "process_setup.h"

#include <cerrno>
#include <cstring>
#include <errno.h>
#include <string>

namespace results {

namespace {

std::string recordName;
bool anyFailure = false;

// Large enough for any block a program writes between two flushes.
constexpr std::size_t kBufferBytes = 1 << 16;

}  // namespace

FILE* open(const char* name) {
  FILE* file = std::fopen(name, "a+");
  if (file == nullptr) return nullptr;
  std::setvbuf(file, nullptr, _IOFBF, kBufferBytes);
  recordName = name;
  return file;
}

void noteFailure(const char* name, int error) {
  if (anyFailure) return;
  anyFailure = true;
  std::fprintf(stderr, "%s: cannot write %s: %s\n", program_invocation_short_name, name, std::strerror(error));
}

bool flush(FILE* file) {
  if (file == nullptr) return true;
  int error = 0;
  {
    const process::HoldEndingSignals hold;
    errno = 0;
    if (std::fflush(file) != 0 || std::ferror(file)) error = errno != 0 ? errno : EIO;
  }
  if (error == 0) return true;
  noteFailure(recordName.empty() ? "the results file" : recordName.c_str(), error);
  return false;
}

bool close(FILE* file) {
  if (file == nullptr) return true;
  bool written = flush(file);
  int error = 0;
  {
    const process::HoldEndingSignals hold;
    if (std::fclose(file) != 0) error = errno != 0 ? errno : EIO;
  }
  if (error != 0 && written) {
    noteFailure(recordName.empty() ? "the results file" : recordName.c_str(), error);
    written = false;
  }
  return written;
}

bool failed() { return anyFailure; }

int exitStatus(int normal) { return anyFailure ? kWriteFailed : normal; }

void resetForTests() { anyFailure = false; }

}  // namespace results
