#include "frame_bookkeeping.h"

#include "run_report.h"
#include "run_settings.h"
#include "test_schedule.h"

#include "cpuidc.h"

namespace vistamark {

void beginFrame() {
  frameCount += 1;
  applySchedule();
}

void endFrame() {
  cpuidc::end_time();
  testTime = cpuidc::secs;
  fps = framesPerSecond(frameCount, testTime);
  if (static_cast<double>(maxTime) < testTime) {
    // Only the first 100 rates have a place; later tests are reported all the same.
    if (testCount < static_cast<int>(sizeof frames_ps / sizeof frames_ps[0])) frames_ps[testCount] = fps;
    testCount += 1;
    writeTestLine();
    cpuidc::start_time();
    frameCount = 0;
    totalTime += testTime;
  }
}

}  // namespace vistamark
