/*
 * Computes a frame's motion into the scene globals without drawing; sweepDepth must run before
 * placeCube, which adds gi to the depth.
 */
#include "scene_motion.h"

#include "scene_state.h"

#include <cstdlib>

namespace vistamark {

namespace {

// The generator's next value as a number in [0, 1).
float unitRandom() { return static_cast<float>(std::rand() / 2147483648.0); }

}  // namespace

void seedCubes(unsigned seed) { std::srand(seed); }

void sweepDepth() {
  if (rev == 0)
    gi += gg;
  else
    gi -= gg;
  if (gi > -4) rev = 1;
  if (gi < -12) rev = 0;
}

void placeCube(int& pairIndex) {
  nf = fj[pairIndex];
  ng = fj[pairIndex + 1];
  pairIndex += 2;
  if (pairIndex > 7) pairIndex = 0;
  // The six numbers are taken in a fixed order; changing it changes the scenes a seed gives.
  re = unitRandom();
  gr = unitRandom();
  bl = unitRandom();
  t1 = unitRandom() * 30 * nf;
  t2 = unitRandom() * 15 * ng;
  t3 = unitRandom() * 10 - 10 + gi;
}

void spin() {
  mRotateAngle += 2;
  if (mRotateAngle > 360) mRotateAngle = 0;
}

}  // namespace vistamark
