// The graphics test's lines on the console and in the results file, from the run header
// to the closing note. The results file is flushed only at line ends.
#pragma once

namespace vistamark {

inline constexpr const char* kResultsFile = "Vistamark.txt";

// Results file: empty line, hash line, empty line, title with the start date in timeday;
// in reliability mode the banner, on both sides. Console: the start time.
void writeRunHeader();

// The line of the test just ended (testCount is its 1-based number), both sides.
void writeTestLine();

// Run time, then the screen pixels line (reliability) or the frame-rate table, then the
// end time in the results file and the note about it on the console. timeday holds
// the end date.
void writeRunEnd();

// Frames per second of a test: frames over its measured seconds.
double framesPerSecond(int frames, double seconds);

}  // namespace vistamark
