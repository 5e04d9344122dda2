// Which vector paths this build has: NEON where it comes with fused multiply-add
// (VFPv4); on x86-64 SSE with FMA3 (four lanes) and AVX2 with FMA3 (eight lanes), each
// in its own file built for its instructions and used only where the processor reports
// them (kernel_path.cpp). Every build also has the plain path.
#pragma once

#if defined(__ARM_NEON) && defined(__ARM_FEATURE_FMA)
#define EMBERFLOAT_NEON_PATH 1
#elif defined(__x86_64__)
#define EMBERFLOAT_X86_PATHS 1
#endif
