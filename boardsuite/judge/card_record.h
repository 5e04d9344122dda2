// A card check as the front-end reads it back from cardcheck's results file
// (common/card_lines.h has its lines), for the verdict, summary.json's "card", the
// metrics, report.svg's fill panel and compare.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace boardsuite {

struct CardFigure {
  std::string name;  // "sequential write", "sequential read", "random write", "random read"
  std::string unit;  // "MB/s" or "IOPS"
  std::vector<double> runs;
  std::optional<double> median, min, max;  // from the figure's own line
};

// One step of the fill's write or read: the bytes done at its end, its own speed.
struct CardFillStep {
  std::uint64_t bytes = 0;
  double mbPerSecond = 0;
};

struct CardRecord {
  bool started = false;   // the title line is there
  bool complete = false;  // "End of check"
  bool stopped = false;   // "Stopped: by a signal"
  std::string folder;
  std::string tag;
  std::string device;  // "179:2 mmcblk0p2", or "0:52" where the kernel names none
  std::optional<bool> direct;
  std::string refused;  // the program's words, where it refused the folder
  std::string removedStale;  // the "Removed: " line's words, where a killed check's files went

  // The class speeds (empty where --fill-only).
  std::uint64_t speedFileBytes = 0;
  bool speedFileShort = false;
  std::vector<CardFigure> figures;

  // The fill (filled false where --speed-only).
  bool filled = false;
  std::uint64_t cardBytes = 0, freeBytes = 0, marginBytes = 0, limitBytes = 0;
  std::uint64_t plannedBytes = 0;
  int plannedFiles = 0;
  std::vector<CardFillStep> writeSteps, readSteps;
  std::string writeEnded;  // why the fill's write ended before its plan, in the program's words
  std::uint64_t writtenBytes = 0;
  bool blocksCounted = false;
  std::uint64_t okBlocks = 0, changedBlocks = 0, corruptedBlocks = 0, overwrittenBlocks = 0, unreadableBlocks = 0;
  std::optional<std::uint64_t> firstFailedBytes;
  std::optional<std::uint64_t> wrapsBytes;  // overwritten blocks hold data written this much later
  std::string files;  // "removed 30" or "kept 30 in DIR"

  // The latest progress line, for the status line while it runs.
  std::string phase;  // "speeds", "fill write", "fill read"
  std::uint64_t progressBytes = 0, progressOf = 0;
  double progressMBs = 0;
};

}  // namespace boardsuite
