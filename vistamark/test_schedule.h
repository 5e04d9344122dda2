// Which scene each test draws: four scene sizes times four drawing modes, or in
// reliability mode always the heaviest scene, textured, with the tunnel.
#pragma once

namespace vistamark {

struct SceneSize {
  const char* row;  // as the frame-rate table names it
  int cubes;
  int kk;
};

struct DrawingMode {
  const char* column;
  int dowire;
  int doTunnel;
  int doTextures;
};

// Test t (0-based) draws size t / 4 in mode t % 4.
extern const SceneSize kSceneSizes[4];
extern const DrawingMode kDrawingModes[4];

// Sets the scene switches for the test testCount.
void applySchedule();

}  // namespace vistamark
