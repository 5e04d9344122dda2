// The class speeds alone on a folder, for the end-to-end tests of the storage beds:
//   card_speeds_probe FOLDER BYTES SECONDS RUNS
// measures in a sub-folder of its own made there (removed after), and prints the lines
// the check would write, its Direct I/O line first. Exit status: 0 measured, 1 failed
// (the words on stderr), 2 bad usage, 130 stopped by a signal.
#include "card_lines.h"
#include "class_speeds.h"
#include "stop_flag.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: card_speeds_probe FOLDER BYTES SECONDS RUNS\n", stderr);
    return 2;
  }
  cardcheck::stopOnEndingSignals();
  cardcheck::SpeedPlan plan;
  plan.fileBytes = std::strtoull(argv[2], nullptr, 10);
  plan.runSeconds = std::strtod(argv[3], nullptr);
  plan.runs = std::atoi(argv[4]);

  char tag[17];
  std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(std::random_device()()) << 32 | getpid());
  const std::string subFolder = std::string(argv[1]) + "/" + card::kSubFolderPrefix + tag;
  struct statvfs device {};
  if (mkdir(subFolder.c_str(), 0700) != 0 || statvfs(subFolder.c_str(), &device) != 0) {
    std::perror(subFolder.c_str());
    return 1;
  }
  const std::uint64_t freeBytes = static_cast<std::uint64_t>(device.f_frsize) * device.f_bavail;
  const cardcheck::SpeedResult result = cardcheck::measureClassSpeeds(
      subFolder, freeBytes, plan, [](const std::string& line) { std::printf("%s\n", line.c_str()); });
  rmdir(subFolder.c_str());
  std::printf("%s%s\n", card::kDirectIo, result.direct ? card::kDirectUsed : card::kDirectRefused);
  if (!result.failure.empty()) std::fprintf(stderr, "card_speeds_probe: %s\n", result.failure.c_str());
  return result.stopped ? 130 : result.measured ? 0 : 1;
}
