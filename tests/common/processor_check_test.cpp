// The processor check's decision on the feature lists of real boards' processors, and the
// feature words read from /proc/cpuinfo and from the hardware capability bits.
#include "processor_check.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string messageFor(const char* needed, const char* has) {
  char out[1024] = "untouched";
  if (!processor::unfitMessage("Thermwatch", needed, has, out, sizeof out)) return "";
  return out;
}

// /proc/cpuinfo of a Raspberry Pi Zero (ARMv6, 32-bit system).
const char* const kPiZeroCpuinfo =
    "processor\t: 0\n"
    "model name\t: ARMv6-compatible processor rev 7 (v6l)\n"
    "BogoMIPS\t: 697.95\n"
    "Features\t: half thumb fastmult vfp edsp java tls \n"
    "CPU implementer\t: 0x41\n"
    "\n"
    "Hardware\t: BCM2835\n";

}  // namespace

TEST(ProcessorCheck, BoardsThatLackWhatTheBuildNeedsAreNamedTheRestPass) {
  const struct {
    const char* board;
    const char* has;
    const char* lacks;  // nullptr: the board can run the build
  } cases[] = {
      {"Pi Zero, ARMv6", "half thumb fastmult vfp edsp java tls", "neon and vfpv4"},
      {"Cortex-A9, NEON but VFPv3", "half thumb fastmult vfp edsp neon vfpv3 tls vfpd32", "vfpv4"},
      {"a word that only holds the name", "half thumb neonx vfpv3d16 vfpv4d16 tls", "neon and vfpv4"},
      {"Pi 2, Cortex-A7", "half thumb fastmult vfp edsp neon vfpv3 tls vfpv4 idiva idivt vfpd32 lpae evtstrm",
       nullptr},
      {"Pi 4 running 32-bit", "half thumb fastmult vfp edsp neon vfpv3 tls vfpv4 idiva idivt lpae evtstrm crc32",
       nullptr},
      {"features that could not be read", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.board);
    const std::string said = messageFor("neon vfpv4", c.has);
    if (c.lacks == nullptr) {
      EXPECT_EQ(said, "");
      continue;
    }
    EXPECT_EQ(said, std::string("Thermwatch: this build needs an ARMv7 processor with neon and vfpv4 (a Raspberry "
                                "Pi 2 or later); this processor lacks ") +
                        c.lacks + " (its features: " + c.has + ")\n");
  }
  // A build that needs nothing runs anywhere.
  EXPECT_EQ(messageFor("", "half thumb"), "");
}

TEST(ProcessorCheck, FeatureWordsFromCpuinfoAndFromTheCapabilityBits) {
  char words[256];
  processor::featuresFromCpuinfo(kPiZeroCpuinfo, words, sizeof words);
  EXPECT_STREQ(words, "half thumb fastmult vfp edsp java tls");
  processor::featuresFromCpuinfo("processor\t: 0\nflags\t\t: fpu sse2\n", words, sizeof words);
  EXPECT_STREQ(words, "");
  // The Pi Zero's bits as its kernel gives them, then a Cortex-A7's.
  processor::featuresFromArmHwcap(0x1D6, words, sizeof words);
  EXPECT_STREQ(words, "half thumb fastmult vfp edsp java");
  processor::featuresFromArmHwcap((1UL << 12) | (1UL << 16) | (1UL << 1), words, sizeof words);
  EXPECT_STREQ(words, "half neon vfpv4");
  // Cut at a whole word where the room ends.
  processor::featuresFromArmHwcap(0x1D6, words, 12);
  EXPECT_STREQ(words, "half thumb");
}
