/*
 * Defines the scene globals shared by the schedule, motion and drawing, with a reset that repeats
 * their initial values.
 */
#include "scene_state.h"

namespace vistamark {

int dowire = 0;
int doTunnel = 1;
int doTextures = 1;
int cubes = 5;
int kk = 60;

float gi = -12.0f;
float gg = 0.091f;
int rev = 0;
float mRotateAngle = 0;

float re = 0, gr = 0, bl = 0;
float t1 = 0, t2 = 0, t3 = 0;
float nf = 0, ng = 0;
// Sign pairs read as nf, ng: the pair at index 2 is -1, 1.
const float fj[8] = {1, 1, -1, 1, 1, -1, -1, -1};

int tunnel = 0;

void resetSceneState() {
  dowire = 0;
  doTunnel = 1;
  doTextures = 1;
  cubes = 5;
  kk = 60;
  gi = -12.0f;
  gg = 0.091f;
  rev = 0;
  mRotateAngle = 0;
  re = gr = bl = 0;
  t1 = t2 = t3 = 0;
  nf = ng = 0;
  tunnel = 0;
}

}  // namespace vistamark
