// The graphics test's run: its options, the test in progress and the frame rates found.
#pragma once

#include <cstdio>

namespace vistamark {

inline constexpr int kBenchmarkTests = 16;
inline constexpr int kReliabilityTests = 15;
inline constexpr int kDefaultTestSeconds = 10;
inline constexpr int kDefaultWidth = 1280;
inline constexpr int kDefaultHeight = 720;

extern int reliabilityTest;
extern int maxTests;
extern int maxTime;
extern int pixWide;
extern int pixHigh;
extern int testCount;
extern int frameCount;
extern double testTime;
extern double fps;
extern double frames_ps[100];
extern double totalTime;
extern int textureSize;
extern int textureDim;
extern FILE* outfile;

// Back to the values at program start: for tests that run the driver's parts repeatedly.
void resetRunSettings();

}  // namespace vistamark
