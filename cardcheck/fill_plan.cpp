/*
 * Works out, without touching the card, how much of the free space to fill and how it splits into
 * files; planFill() sets the figures that bytesOfFile() and line() later read.
 */
#include "fill_plan.h"

#include "card_lines.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace cardcheck {

FillPlan planFill(std::uint64_t cardBytes, std::uint64_t freeBytes, const FillAsk& ask) {
  FillPlan plan;
  plan.cardBytes = cardBytes;
  plan.freeBytes = freeBytes;
  // The 1% overtakes the 16 MiB floor above 1600 MiB free.
  plan.marginBytes = ask.margin ? *ask.margin : std::max(freeBytes / 100, kLeastMargin);
  plan.limit = ask.limit;
  plan.fileBytes = ask.fileBytes;
  std::uint64_t room = freeBytes > plan.marginBytes ? freeBytes - plan.marginBytes : 0;
  if (ask.limit) room = std::min(room, *ask.limit);
  // Dividing first drops the part block: 10000 bytes become 2 blocks, 8192 bytes.
  plan.plannedBytes = room / card::kBlockBytes * card::kBlockBytes;
  // Rounded up: 2.5 GiB in files of 1 GiB makes 3.
  plan.files = plan.fileBytes == 0 ? 0 : (plan.plannedBytes + plan.fileBytes - 1) / plan.fileBytes;
  return plan;
}

std::uint64_t FillPlan::bytesOfFile(std::uint64_t index) const {
  if (index >= files) return 0;
  // With 2.5 GiB in 3 files, index 2 gets min(1, 2.5 - 2) = 0.5 GiB; the test above keeps the
  // unsigned subtraction from wrapping.
  return std::min(fileBytes, plannedBytes - index * fileBytes);
}

std::string FillPlan::line() const {
  char text[256];
  if (limit)
    std::snprintf(text, sizeof text, "%scard %" PRIu64 " bytes, free %" PRIu64 " bytes, limit %" PRIu64
                  " bytes, filling %" PRIu64 " bytes in %" PRIu64 " files",
                  card::kFill, cardBytes, freeBytes, *limit, plannedBytes, files);
  else
    std::snprintf(text, sizeof text, "%scard %" PRIu64 " bytes, free %" PRIu64 " bytes, margin %" PRIu64
                  " bytes, filling %" PRIu64 " bytes in %" PRIu64 " files",
                  card::kFill, cardBytes, freeBytes, marginBytes, plannedBytes, files);
  return text;
}

}  // namespace cardcheck
