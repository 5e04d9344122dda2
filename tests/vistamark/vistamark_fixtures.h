// A fresh start of the graphics test's process-wide state for each test.
#pragma once

#include "run_settings.h"
#include "scene_motion.h"
#include "scene_state.h"

#include "results_file.h"

inline void resetVistamark() {
  vistamark::resetRunSettings();
  vistamark::resetSceneState();
  vistamark::seedCubes();
  results::resetForTests();
}
