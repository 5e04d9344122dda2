// How much of the free space the fill takes, and in which files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cardcheck {

inline constexpr std::uint64_t kLeastMargin = 16ull << 20;

struct FillAsk {
  std::uint64_t fileBytes = 1ull << 30;
  std::optional<std::uint64_t> limit;
  std::optional<std::uint64_t> margin;  // none: 1% of the free space, at least kLeastMargin
};

struct FillPlan {
  std::uint64_t cardBytes = 0;
  std::uint64_t freeBytes = 0;
  std::uint64_t marginBytes = 0;
  std::optional<std::uint64_t> limit;
  std::uint64_t fileBytes = 0;
  std::uint64_t plannedBytes = 0;  // whole blocks; 0 when the free space is too short
  std::uint64_t files = 0;

  std::uint64_t bytesOfFile(std::uint64_t index) const;  // the last one smaller
  std::string line() const;                              // the "Fill: ..." line
};

// The free space less the margin, no more than the limit, in whole blocks.
FillPlan planFill(std::uint64_t cardBytes, std::uint64_t freeBytes, const FillAsk& ask);

}  // namespace cardcheck
