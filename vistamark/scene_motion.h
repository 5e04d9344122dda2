// How the scene moves from frame to frame, and where and in what colour each cube stands:
// the arithmetic of a frame, apart from its drawing.
#pragma once

namespace vistamark {

// The seed that makes every run draw the same sequence of scenes.
inline constexpr unsigned kCubeSeed = 123;

// Seeds the generator the cubes are drawn from.
void seedCubes(unsigned seed = kCubeSeed);

// Moves the scene one step towards or away from the viewer, turning at -4 and -12.
void sweepDepth();

// Sets nf, ng (from the quadrant at pairIndex, which then moves on) and the cube's
// colour and position from six numbers of the generator.
void placeCube(int& pairIndex);

// Turns the cubes and flyers on by 2 degrees, back to 0 past 360.
void spin();

}  // namespace vistamark
