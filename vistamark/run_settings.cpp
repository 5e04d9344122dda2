/*
 * Holds the run's options, progress and results as plain globals, which the options, driver, frame
 * bookkeeping and report share.
 */
#include "run_settings.h"

namespace vistamark {

int reliabilityTest = 0;
int maxTests = kBenchmarkTests;
int maxTime = kDefaultTestSeconds;
int pixWide = kDefaultWidth;
int pixHigh = kDefaultHeight;
int testCount = 0;
int frameCount = 0;
double testTime = 0;
double fps = 0;
double frames_ps[100] = {};
double totalTime = 0;
int textureSize = 0;
int textureDim = 0;
FILE* outfile = nullptr;

// Repeats the initial values above, so a new setting belongs in both places. outfile is only
// forgotten here, not closed.
void resetRunSettings() {
  reliabilityTest = 0;
  maxTests = kBenchmarkTests;
  maxTime = kDefaultTestSeconds;
  pixWide = kDefaultWidth;
  pixHigh = kDefaultHeight;
  testCount = 0;
  frameCount = 0;
  testTime = 0;
  fps = 0;
  for (double& rate : frames_ps) rate = 0;
  totalTime = 0;
  textureSize = 0;
  textureDim = 0;
  outfile = nullptr;
}

}  // namespace vistamark
