// The card check judged: its block of the verdict (the class speeds against the A1 and A2
// minima, what the fill read back, the kernel's lines about the card's device), the
// failures it makes and the notes. Sizes are in GB of 10^9 bytes.
#pragma once

#include "judge/card_record.h"
#include "judge/judged_session.h"
#include "kernel_log.h"

#include <optional>
#include <string>
#include <vector>

namespace boardsuite {

// "A2", "A1" or "below A1" from the medians; none where a class figure was not measured.
std::optional<std::string> cardClass(const CardRecord& card);

// The figure's median, none where not measured.
std::optional<double> cardMedian(const CardRecord& card, const std::string& name);

// The card's real size where its fill wraps: the room the overwritten blocks came round
// in, with what the card held before the fill.
std::optional<std::uint64_t> cardHoldsBytes(const CardRecord& card);

// "genuine: 29.46 GB written and read back whole", or "FAIL: 7.81 GB of 29.46 GB read back
// whole; ..."; "whole so far: ..." for a check stopped mid-read; empty where no block was
// counted.
std::string cardFillWords(const CardRecord& card);

// The kernel's counted lines about the device ("179:2 mmcblk0p2": mmcblk0p2 and its disk
// mmcblk0) from session seconds from to to.
std::vector<kernel_log::Line> cardKernelLines(const kernel_log::Seen& seen, const std::string& device, double from,
                                              double to);
// Those of the session's card check, while it ran.
std::vector<kernel_log::Line> cardKernelLines(const SessionReport& report);

// The console block's lines, each after "Card: ". kernelRead: the kernel's log was read
// (kernelNotRead says why not).
std::vector<std::string> cardLines(const CardRecord& card, const std::vector<kernel_log::Line>& kernel,
                                   bool kernelRead = true, const std::string& kernelNotRead = "");

// What fails the session: a card not read back whole; below A1 where failOnClass.
std::vector<std::string> cardFailures(const CardRecord& card, bool failOnClass);
// Below A1 without --fail-on card-class.
std::vector<std::string> cardNotes(const CardRecord& card, bool failOnClass);

}  // namespace boardsuite
