// The class speeds' plain parts: how big the test file is, what it is called, and the
// results-file lines of each run and of each figure's median with its spread.
#include "class_speeds.h"

#include "card_lines.h"

#include <algorithm>
#include <cstdio>

namespace cardcheck {

namespace {

// The least space left unused: 16 MiB outweighs one percent of the free space below 1600 MiB free.
constexpr std::uint64_t kSmallestMargin = 16ull << 20;

const char* figureName(Figure figure) {
  switch (figure) {
    case kSequentialWrite: return card::kSequentialWrite;
    case kSequentialRead: return card::kSequentialRead;
    case kRandomWrite: return card::kRandomWrite;
    default: return card::kRandomRead;
  }
}

const char* unit(Figure figure) { return figure == kSequentialWrite || figure == kSequentialRead ? "MB/s" : "IOPS"; }

}  // namespace

SpeedFileSize speedFileSize(std::uint64_t askedBytes, std::uint64_t freeBytes) {
  const std::uint64_t margin = std::max(freeBytes / 100, kSmallestMargin);
  // Guards the unsigned subtraction, which would wrap: with 16 MiB or less free, the room and so
  // the file size are 0. With 100 MiB free and 1 GiB asked, the room is 84 MiB and the size is
  // marked shortened.
  const std::uint64_t room = freeBytes > margin ? freeBytes - margin : 0;
  SpeedFileSize size;
  size.shortened = room < askedBytes;
  size.bytes = std::min(askedBytes, room);
  // Rounds down to whole blocks after the shortened mark is set, so 10000 asked bytes become 8192
  // without counting as short of space.
  size.bytes -= size.bytes % card::kBlockBytes;
  return size;
}

std::string speedFileName(const std::string& subFolder) {
  std::string name = subFolder;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  // Without a slash, find_last_of gives npos and npos + 1 wraps to 0, which keeps the whole name.
  // "/media/card/boardsuite-card-5b0c/" ends as "speed-5b0c".
  name = name.substr(name.find_last_of('/') + 1);
  const std::string prefix = card::kSubFolderPrefix;
  if (name.compare(0, prefix.size(), prefix) == 0) name.erase(0, prefix.size());
  return "speed-" + name;
}

FigureRuns summarizeRuns(std::vector<double> runs) {
  FigureRuns figure;
  // Keeps the runs in measured order; only the by-value parameter is sorted below.
  figure.runs = runs;
  // The middle, front and back reads below need at least one run.
  if (runs.empty()) return figure;
  std::sort(runs.begin(), runs.end());
  const std::size_t middle = runs.size() / 2;
  // An even count averages the two middle values: 10, 20, 30, 40 give 25.
  figure.median = runs.size() % 2 == 1 ? runs[middle] : (runs[middle - 1] + runs[middle]) / 2;
  figure.min = runs.front();
  figure.max = runs.back();
  return figure;
}

std::string speedFileLine(const SpeedFileSize& size) {
  char line[128];
  std::snprintf(line, sizeof line, "%s%llu bytes%s", card::kSpeedFile, static_cast<unsigned long long>(size.bytes),
                size.shortened ? card::kSpeedShort : "");
  return line;
}

std::string runLine(int run, Figure figure, double value) {
  char line[128];
  std::snprintf(line, sizeof line, "%s%d: %s %.2f %s", card::kSpeedRun, run, figureName(figure), value, unit(figure));
  return line;
}

std::string figureLine(Figure figure, const FigureRuns& runs) {
  char line[160];
  std::snprintf(line, sizeof line, "%s%s %.2f %s (min %.2f, max %.2f)", card::kSpeed, figureName(figure), runs.median,
                unit(figure), runs.min, runs.max);
  return line;
}

}  // namespace cardcheck
