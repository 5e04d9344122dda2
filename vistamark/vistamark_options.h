// The graphics test's command line: up to three pairs of a letter and a value,
// R minutes (reliability mode), W width and H height in pixels.
#pragma once

namespace vistamark {

// Looks at arguments 1, 3 and 5 as letters, each with the argument after it as value.
void readOptions(int argc, const char* const* argv);

}  // namespace vistamark
