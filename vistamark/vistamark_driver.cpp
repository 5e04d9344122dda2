/*
 * Runs the benchmark: runVistamark reads the options, opens the results file and puts header and
 * summary around runit. runit brings up the display and textures, then draws until testCount,
 * raised by the frame bookkeeping, reaches maxTests.
 */
#include "vistamark_driver.h"

#include "display_context.h"
#include "run_report.h"
#include "run_settings.h"
#include "scene_drawing.h"
#include "texture_files.h"
#include "vistamark_options.h"

#include "cpuidc.h"
#include "results_file.h"

#include <cstdio>

namespace vistamark {

namespace {

CUBE_STATE_T record;

}  // namespace

int runit() {
  textureSize = kTextureBytes;
  textureDim = kTextureDim;
  state = &record;
  bcm_host_init();
  record = CUBE_STATE_T{};
  init(state);
  if (loadTextures(&state->texture1, &state->texture2, &state->texture3) != 0) return 1;
  createTextures(state);
  // Started after the textures are loaded, so loading does not count in the first test.
  cpuidc::start_time();
  update_model(state);
  do {
    drawScene(state);
  } while (testCount < maxTests);
  glFlush();
  // Waits for the drawing to end before the context is taken down.
  glFinish();
  exit_func();
  return 0;
}

int runVistamark(int argc, const char* const* argv) {
  readOptions(argc, argv);
  cpuidc::getDetails();
  outfile = results::open(kResultsFile);
  if (outfile == nullptr) {
    std::puts("Cannot open results file \n");
    return 0;
  }
  cpuidc::local_time();
  writeRunHeader();
  if (runit() != 0) {
    // The display stays up: the process ends here.
    results::close(outfile);
    outfile = nullptr;
    return results::exitStatus(1);
  }
  // Refreshes timeday, which the summary prints as the end time.
  cpuidc::local_time();
  writeRunEnd();
  results::close(outfile);
  outfile = nullptr;
  return results::exitStatus(0);
}

}  // namespace vistamark
