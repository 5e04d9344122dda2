/*
 * Checks the movement and placement of the scene, frame by frame and cube by cube, and the fixed
 * vertex tables it is drawn from. The motion functions keep their position in process-wide
 * variables, so the tests first call resetVistamark, which also reseeds the cubes, and then step
 * the functions and read those variables. The geometry tests read constant tables and need no
 * reset.
 */
#include "scene_geometry.h"
#include "scene_motion.h"
#include "scene_state.h"
#include "vistamark_fixtures.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace vistamark;

// Frames until rev changes, and gi at the frame that changed it.
std::pair<int, float> framesUntilTurn() {
  // gi and rev carry over between calls, so without a reset the next call measures the following
  // leg of the sweep.
  const int direction = rev;
  int frames = 0;
  do {
    sweepDepth();
    ++frames;
  } while (rev == direction);
  return {frames, gi};
}

TEST(DepthSweep, GrowsFor88FramesThenShrinksFor89ThenGrowsFor89) {
  resetVistamark();
  sweepDepth();
  EXPECT_NEAR(gi, -11.909f, 1e-4);
  resetVistamark();
  // The step is 0.091: from -12, 88 steps reach -3.992, and 89 steps back reach -12.091. The first
  // leg is one frame shorter because it starts at -12 and not at -12.091. The tolerance allows for
  // the float rounding that adds up over the steps.
  const auto up = framesUntilTurn();
  EXPECT_EQ(up.first, 88);
  EXPECT_NEAR(up.second, -3.992f, 1e-3);
  const auto down = framesUntilTurn();
  EXPECT_EQ(down.first, 89);
  EXPECT_NEAR(down.second, -12.091f, 1e-3);
  EXPECT_EQ(framesUntilTurn().first, 89);
}

TEST(Spin, TakesTheAngles0To360ThenStartsAgainA181FrameCycle) {
  resetVistamark();
  std::vector<float> angles;
  for (int frame = 0; frame < 183; ++frame) {
    // The angle is stored before spin moves it, so angles[0] is the value after the reset. Frame
    // 180 still draws 360 and frame 181 starts again at 0, which makes 181 frames. Small whole
    // numbers are exact in float, so plain equality holds.
    angles.push_back(mRotateAngle);
    spin();
  }
  EXPECT_EQ(angles[180], 360.0f);
  EXPECT_EQ(angles[181], 0.0f);
  EXPECT_EQ(angles[182], 2.0f);
  for (int frame = 0; frame <= 180; ++frame) EXPECT_EQ(angles[frame], 2.0f * frame);
}

TEST(CubePlacement, CyclesThroughTheFourQuadrantsWithinTheirRanges) {
  resetVistamark();
  sweepDepth();
  const float quadrants[5][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}, {1, 1}};
  int pair = 0;
  for (const auto& quadrant : quadrants) {
    // placeCube changes pair, so one variable must be passed on from cube to cube. The sign of nf
    // flips with each cube and that of ng after two; the fifth cube is back in the first quadrant.
    placeCube(pair);
    EXPECT_EQ(nf, quadrant[0]);
    EXPECT_EQ(ng, quadrant[1]);
    for (float channel : {re, gr, bl}) {
      EXPECT_GE(channel, 0.0f);
      EXPECT_LT(channel, 1.0f);
    }
    // Multiplying by the sign folds the four quadrants onto the positive one: t1 = -12 with nf =
    // -1 is checked as 12.
    EXPECT_GE(t1 * nf, 0.0f);
    EXPECT_LT(t1 * nf, 30.0f);
    EXPECT_GE(t2 * ng, 0.0f);
    EXPECT_LT(t2 * ng, 15.0f);
    EXPECT_GE(t3, gi - 10);
    EXPECT_LT(t3, gi);
  }
  EXPECT_EQ(pair, 2);
}

TEST(CubePlacement, SameSeedSameScenes) {
  std::vector<float> first;
  std::vector<float> second;
  for (auto* values : {&first, &second}) {
    // The reset restores the seed and the signs; pair must start again from 0 as well for the two
    // lists to match.
    resetVistamark();
    int pair = 0;
    for (int cube = 0; cube < 50; ++cube) {
      placeCube(pair);
      values->insert(values->end(), {re, gr, bl, t1, t2, t3});
    }
  }
  EXPECT_EQ(first, second);
}

TEST(Geometry, CubeFacesHaveTheirOwnVerticesOnTheirPlanes) {
  // Face f: vertices 4f to 4f+3 lie on the plane its normal points to, at half-edge 0.7.
  for (int f = 0; f < 6; ++f) {
    for (int v = 4 * f; v < 4 * f + 4; ++v) {
      float along = 0;
      // For a unit normal along an axis the sum picks out one coordinate: normal (0, 0, 1) with z
      // = 0.7 gives 0.7.
      for (int axis = 0; axis < 3; ++axis) along += vertices[3 * v + axis] * normals[3 * v + axis];
      EXPECT_FLOAT_EQ(along, 0.7f) << "vertex " << v;
      EXPECT_EQ(normals[3 * v], normals[12 * f]);
    }
    // Two triangles share a diagonal: face 1 uses 4, 5, 6 and 6, 7, 4. The highest index, 23, fits
    // a signed char.
    const signed char expected[6] = {static_cast<signed char>(4 * f), static_cast<signed char>(4 * f + 1),
                                     static_cast<signed char>(4 * f + 2), static_cast<signed char>(4 * f + 2),
                                     static_cast<signed char>(4 * f + 3), static_cast<signed char>(4 * f)};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(indices[6 * f + i], expected[i]);
  }
}

TEST(Geometry, TunnelSidesAndTheFloorDepth) {
  EXPECT_EQ(stripOfSide(1), vertsq1);
  EXPECT_EQ(stripOfSide(2), vertsq2);
  EXPECT_EQ(stripOfSide(3), vertsq3);
  EXPECT_EQ(stripOfSide(4), vertsq4);
  // The floor is as deep as the 0.125 spacing of the strips; walls and ceiling a third.
  EXPECT_FLOAT_EQ(vertsq4[8] - vertsq4[2], 0.125f);
  // Elements 2 and 8 are the z of vertices 0 and 2; 0.125 / 3 is about 0.041667.
  EXPECT_NEAR(vertsq1[8] - vertsq1[2], 0.041666f, 1e-6);
  for (int v = 0; v < 4; ++v) {
    EXPECT_EQ(vertsq1[3 * v], 2.0f);
    EXPECT_EQ(vertsq2[3 * v], -2.0f);
    EXPECT_EQ(vertsq3[3 * v + 1], 1.0f);
    EXPECT_EQ(vertsq4[3 * v + 1], -1.0f);
  }
}

}  // namespace
