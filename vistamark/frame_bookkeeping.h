// The frame count, the schedule and the timing around the drawing of every frame.
#pragma once

namespace vistamark {

// Before the drawing: counts the frame and sets the scene switches for the test.
void beginFrame();

// After the swap: reads the clock once; when the test has run past maxTime seconds,
// keeps its frame rate, reports it and starts the next test's clock.
void endFrame();

}  // namespace vistamark
