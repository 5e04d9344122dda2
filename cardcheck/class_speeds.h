// The card's Application Performance Class figures, measured on one test file of the
// check's own sub-folder: sequential write and read in 4 MiB blocks, random 4 KiB write
// and read at queue depth 1 (one pread/pwrite at a time, the way an operating system
// meets the card), each for a set time, several runs.
#pragma once

#include "direct_file.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cardcheck {

// One complete results-file line, without its newline.
using LineSink = std::function<void(const std::string& line)>;

struct SpeedPlan {
  std::uint64_t fileBytes = 1ull << 30;  // less where the free space is short
  double runSeconds = 10;                // per figure and run
  int runs = 3;
};

enum Figure { kSequentialWrite, kSequentialRead, kRandomWrite, kRandomRead, kFigures };

struct FigureRuns {
  std::vector<double> runs;  // MB/s (sequential) or IOPS (random), in run order
  double median = 0, min = 0, max = 0;
};

struct SpeedResult {
  bool measured = false;  // all runs of all figures done
  bool direct = false;    // O_DIRECT taken
  std::uint64_t fileBytes = 0;
  bool shortened = false;  // the file is smaller than asked: the free space is short
  std::array<FigureRuns, kFigures> figures;
  bool stopped = false;  // a stop was asked (stopAsked()) before the end
  std::string failure;   // in words, where an I/O error or a full disk ended it
};

// Makes the test file in subFolder (freeBytes: what the file system has free), measures,
// says the file's size, each run's and each figure's line to sink, and removes the file.
// The file is speed-<tag>, the tag taken from the sub-folder's name (boardsuite-card-<tag>).
SpeedResult measureClassSpeeds(const std::string& subFolder, std::uint64_t freeBytes, const SpeedPlan& plan,
                               const LineSink& sink);

// The parts of it that are plain arithmetic and words.

// The file's size: as asked, or less where the free space less a margin (1% of it, at
// least 16 MiB) is short; a whole number of 4 KiB blocks.
struct SpeedFileSize {
  std::uint64_t bytes = 0;
  bool shortened = false;
};
SpeedFileSize speedFileSize(std::uint64_t askedBytes, std::uint64_t freeBytes);
std::string speedFileName(const std::string& subFolder);

FigureRuns summarizeRuns(std::vector<double> runs);  // median, min and max of the runs
std::string speedFileLine(const SpeedFileSize& size);
std::string runLine(int run, Figure figure, double value);
std::string figureLine(Figure figure, const FigureRuns& runs);

}  // namespace cardcheck
