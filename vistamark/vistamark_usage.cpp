/*
 * Holds the help text as one string literal, so the returned view stays valid for the whole
 * program.
 */
#include "vistamark_usage.h"

namespace vistamark {

std::string_view usage() {
  // The numbers are written out by hand: 1280, 720, 16, 15 and 10 must follow the constants in the
  // run settings when those change. The text starts right after the bracket, so no empty line
  // comes first.
  return R"(Usage: Vistamark [R minutes] [W pixels] [H pixels]
       Vistamark --help | -h | --version
OpenGL ES graphics benchmark, or with R a reliability test. It needs a display
(X11), or EGL_PLATFORM=surfaceless to draw off screen.

Words 1, 3 and 5 are option letters, each with the next word as its value, a
decimal integer that counts when above 0; only the first letter counts, in
either case, and later words are ignored.
  R minutes  reliability mode: 15 tests of 4 x minutes seconds each (default
             the benchmark, 16 tests of 10 seconds)
  W pixels   window width (default 1280)
  H pixels   window height (default 720)

Results file: Vistamark.txt in the current folder, appended to.
Exit status:
  0  the run ended, also when the results file could not be opened
  1  a texture file could not be read, or a texture buffer allocated
  3  the results file could not be written in full
  4  the processor lacks what this build needs (armhf: NEON and VFPv4)
See Vistamark(1).
)";
}

}  // namespace vistamark
