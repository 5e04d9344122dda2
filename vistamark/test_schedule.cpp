#include "test_schedule.h"

#include "run_settings.h"
#include "scene_state.h"

namespace vistamark {

const SceneSize kSceneSizes[4] = {
    {"900+", 5, 15},
    {"9000+", 50, 15},
    {"18000+", 50, 30},
    {"36000+", 50, 60},
};

const DrawingMode kDrawingModes[4] = {
    {"WireFrame", 1, 0, 0},
    {"Shaded", 0, 0, 0},
    {"Shaded+", 0, 1, 0},
    {"Textured", 0, 1, 1},
};

void applySchedule() {
  // Past the last test (never drawn) the heaviest scene stands in, so the tables hold.
  const int test = testCount >= 0 && testCount < kBenchmarkTests ? testCount : kBenchmarkTests - 1;
  const SceneSize& size = kSceneSizes[test / 4];
  const DrawingMode& mode = kDrawingModes[test % 4];
  dowire = mode.dowire;
  doTunnel = mode.doTunnel;
  doTextures = mode.doTextures;
  kk = size.kk;
  cubes = size.cubes;
  if (reliabilityTest) {
    dowire = 0;
    doTunnel = 1;
    doTextures = 1;
    kk = 60;
    cubes = 50;
  }
}

}  // namespace vistamark
