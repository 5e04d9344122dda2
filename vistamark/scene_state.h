// What a frame's drawing depends on: the scene switches set by the schedule before every
// frame, the motion carried from frame to frame, and the values of the cube being placed.
#pragma once

namespace vistamark {

// Scene switches.
extern int dowire;
extern int doTunnel;
extern int doTextures;
extern int cubes;
extern int kk;

// Motion.
extern float gi;
extern float gg;
extern int rev;
extern float mRotateAngle;

// The cube being placed: colour, position and the signs of its quadrant.
extern float re, gr, bl;
extern float t1, t2, t3;
extern float nf, ng;
extern const float fj[8];

// The tunnel side being drawn, 1 to 4.
extern int tunnel;

// Back to the values at program start, generator seeding aside.
void resetSceneState();

}  // namespace vistamark
