// Which vector path this build has: NEON where it comes with fused multiply-add (VFPv4),
// SSE with FMA3 on x86-64 (its file is built with -mfma; used only where the CPU has
// FMA). Every build also has the plain path.
#pragma once

#if defined(__ARM_NEON) && defined(__ARM_FEATURE_FMA)
#define EMBERFLOAT_NEON_PATH 1
#elif defined(__x86_64__)
#define EMBERFLOAT_SSE_FMA_PATH 1
#endif
