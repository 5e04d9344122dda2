// One frame of the scene: cubes, flyers and (in the heavier modes) the tunnel, drawn
// through client-side arrays handed over again at every draw, then shown.
#pragma once

#include "display_context.h"

namespace vistamark {

// Loads the identity into the model-view matrix, once before the first frame.
void update_model(CUBE_STATE_T* record);

// One whole frame: the frame count and schedule, the drawing, the swap, the timing.
void drawScene(CUBE_STATE_T* record);

// The drawing of a frame up to the swap: depth sweep, clear, cubes, flyers, tunnel.
void drawFrame(const CUBE_STATE_T* record);

// The spin for the next frame, and the swap that shows this one.
void spinAndShow(const CUBE_STATE_T* record);

void drawCube();
void drawFlyer();
void drawSquare();
void setColor(int side, int ii);

}  // namespace vistamark
