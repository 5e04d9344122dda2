// The fill: the planned bytes written in files of self-describing blocks, then every one
// read back and classified.
#pragma once

#include "block_format.h"
#include "class_speeds.h"
#include "fill_plan.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cardcheck {

struct FillSetup {
  std::string subFolder;  // the check's own, made anew
  std::string tagHex;
  std::uint64_t tag = 0;
  FillPlan plan;
  std::uint64_t stepBytes = 1ull << 30;
  double progressSeconds = 5;
};

struct FillTally {
  std::array<std::uint64_t, kClasses> blocks{};
  std::optional<std::uint64_t> firstFailed;         // the fill position in bytes of the first block not ok
  std::map<std::uint64_t, std::uint64_t> distances;  // overwritten: how much later their data was written

  void add(const BlockVerdict& verdict, std::uint64_t position);
  void addFailed(BlockClass kind, std::uint64_t position);  // unreadable or missing
  // The commonest distance in bytes (the smaller of equals): the card's real size, for one
  // that wraps.
  std::optional<std::uint64_t> wraps() const;
  bool allOk() const;
};

struct FillOutcome {
  std::uint64_t writtenBytes = 0;
  std::vector<std::uint64_t> fileBytes;  // written, per file made
  bool direct = true;                    // every file took O_DIRECT
  std::string writeEnded;                // in words, where a write failed
  bool readEnded = false;                // a file could not be opened for reading
  bool stopped = false;
  FillTally tally;
};

std::string fillFileName(const std::string& tagHex, std::uint64_t index);

// Writes, then reads back, saying the progress, step, ending and block lines to sink; the
// files stay for the caller to remove. Looks at stopAsked() between chunks.
FillOutcome runFill(const FillSetup& setup, const LineSink& sink);

}  // namespace cardcheck
