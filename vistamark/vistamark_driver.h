// The graphics test from start to end: options, results file and header, the display,
// the textures, the frame loop over the tests, and the summary.
#pragma once

namespace vistamark {

// Runs the whole test; returns the exit status: 0, 1 when the textures cannot be had,
// results::kWriteFailed when the results file could not be written.
int runVistamark(int argc, const char* const* argv);

// The display, the textures and the frame loop; 0 after the last test, 1 when the
// textures cannot be had.
int runit();

}  // namespace vistamark
