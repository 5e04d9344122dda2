// What this build's code needs of the processor, checked before any of that code runs: the
// armhf build uses NEON and VFPv4 throughout, which an ARMv6 board (Raspberry Pi 1, Zero)
// running a 32-bit armhf system lacks, and would otherwise die of an illegal instruction.
// The check runs as the program's first initialiser; process::prepare() calls it again.
#pragma once

#include <cstddef>

namespace processor {

// The status a program ends with on a processor that lacks what the build needs.
inline constexpr int kUnfitStatus = 4;

// The processor features this build's code uses, as the kernel names them ("neon vfpv4"
// for 32-bit ARM); empty where every processor of the architecture has them.
extern const char* const kNeeded;

// The message for a processor whose feature words (space-separated, as in /proc/cpuinfo)
// are has, when it lacks one of the needed words; false, leaving out alone, when it lacks
// none or when has is empty (the features could not be read: nothing to go on).
bool unfitMessage(const char* program, const char* needed, const char* has, char* out, std::size_t size);

// The feature words of the processor /proc/cpuinfo describes: its "Features" line.
void featuresFromCpuinfo(const char* cpuinfo, char* out, std::size_t size);

// The feature words of 32-bit ARM's hardware capability bits (the auxiliary vector's).
void featuresFromArmHwcap(unsigned long hwcap, char* out, std::size_t size);

// Says the message on standard error and ends with kUnfitStatus when the processor lacks
// what the build needs; returns at once otherwise, and on every later call.
void refuseUnfit();

}  // namespace processor
